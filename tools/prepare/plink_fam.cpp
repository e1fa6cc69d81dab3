#include "prepare/plink_fam.h"

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::prepare {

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
    std::vector<source_person> persons;
    text_cursor cursor{contents};
    for (; !at_end(cursor); skip_lines(cursor, 1)) {
        const auto words = split_words(current_line(cursor));
        if (words.empty()) continue;
        if (words.size() != 6)
            input_error(path, cursor.line,
                        "expected 6 columns (FID, IID, father, mother, sex, phenotype), found " +
                            std::to_string(words.size()));
        persons.push_back(person_from_columns(words, {path, cursor.line}));
        persons.back().genotype_row = static_cast<int>(persons.size()) - 1;
    }
    if (persons.empty()) stop_run(path + ": the file holds no person\n", 1);
    return persons;
}

}  // namespace hapshare::prepare
