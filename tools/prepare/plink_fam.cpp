/*
 * Reads the persons of a pedigree file, after ruling out files of another kind that are easily
 * given by mistake. read_fam loads the whole file, lets other_kind look at its first bytes, first
 * line and name, and only then parses line by line. person_from_columns does the conversion of one
 * line and leaves checking the column count to its caller.
 */
#include "prepare/plink_fam.h"

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::prepare {

namespace {

// The length test comes first because the subtraction would wrap round for a text shorter than the
// tail.
bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What a file that is not a .fam is, when it is recognisably something else:
// the files given by mistake for a .fam (a PLINK 2 .psam, the other files of
// a fileset, a VCF). Empty when it may well be a .fam.
std::string other_kind(const std::string& path, const std::string& contents) {
    const auto starts = [&](const std::string& head) { return contents.compare(0, head.size(), head) == 0; };
    // Contents are tested before most file names, so a compressed file named x.ped is reported as
    // compressed, not as a .ped.
    if (starts("\x6c\x1b")) return "a PLINK .bed file (binary genotypes)";
    if (starts("\x1f\x8b")) return "a compressed file (gzip or bgzip; a VCF? give it with --vcf)";
    if (starts("##fileformat=VCF") || starts("#CHROM")) return "a VCF file (give it with --vcf)";
    const auto first = split_words(current_line(text_cursor{contents}));
    // Two header words are required, so a family that is really called FID, with a person 1, is
    // still read as data.
    const bool header = first.size() >= 2 && (first[0] == "FID" || first[0] == "IID") &&
                        (first[1] == "IID" || first[1] == "SID" || first[1] == "PAT");
    if (starts("#FID") || starts("#IID") || header || ends_with(path, ".psam"))
        return "a PLINK 2 .psam file (a header line names its columns)";
    if (ends_with(path, ".bim") || ends_with(path, ".map") || ends_with(path, ".pvar"))
        return "a marker file (" + path.substr(path.rfind('.')) + ": one line per marker)";
    if (ends_with(path, ".ped")) return "a PLINK .ped file (genotypes after the six pedigree columns)";
    return {};
}

[[noreturn]] void not_a_fam(const std::string& path, const std::string& kind) {
    stop_run(path + ": " + kind +
                 ", not a .fam; hapshare-prepare needs a PLINK .fam file: one line per person with the six columns "
                 "FID, IID, father, mother, sex, phenotype, and no header (plink2 --pfile PREFIX --make-bed writes "
                 "one beside the .bed)\n",
             1);
}

}  // namespace

// Needs at least six words and ignores further ones. A sex other than "1" or "2" becomes 0, and
// the phenotype stays text, to be judged when the traits are built.
source_person person_from_columns(const std::vector<std::string_view>& words, const source_line& where) {
    source_person p;
    p.fid = std::string(words[0]);
    p.iid = std::string(words[1]);
    p.father = std::string(words[2]);
    p.mother = std::string(words[3]);
    p.sex = words[4] == "1" ? 1 : words[4] == "2" ? 2 : 0;
    p.phenotype = std::string(words[5]);
    p.where = where;
    return p;
}

std::vector<source_person> read_fam(const std::string& path) {
    std::string contents;
    if (!read_whole_file(path, contents)) stop_run("can't open the file " + path + " for reading\n", 1);
    // Done before parsing, so that a wrong file is named for what it is instead of failing on a
    // column count.
    const std::string kind = other_kind(path, contents);
    if (!kind.empty()) not_a_fam(path, kind);
    std::vector<source_person> persons;
    text_cursor cursor{contents};
    for (; !at_end(cursor); skip_lines(cursor, 1)) {
        const auto words = split_words(current_line(cursor));
        if (words.empty()) continue;
        // An even count above six hints at a .ped, which adds two alleles per marker: three
        // markers make 6 + 2 * 3 = 12 columns.
        if (words.size() != 6)
            input_error(path, cursor.line,
                        "expected 6 columns (FID, IID, father, mother, sex, phenotype), found " +
                            std::to_string(words.size()) +
                            (words.size() > 6 && words.size() % 2 == 0
                                 ? " (a .ped file? a .fam holds only the six pedigree columns)"
                                 : ""));
        persons.push_back(person_from_columns(words, {path, cursor.line}));
        // Counts persons from 0, not lines, so a blank line takes no row. The .bed reader fills
        // its rows in this same order.
        persons.back().genotype_row = static_cast<int>(persons.size()) - 1;
    }
    if (persons.empty()) stop_run(path + ": the file holds no person\n", 1);
    return persons;
}

}  // namespace hapshare::prepare
