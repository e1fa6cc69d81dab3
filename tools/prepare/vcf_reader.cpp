/*
 * Reads the pedigree and a VCF or BCF file into one table of allele indices. The samples are
 * matched to persons first, because that fixes the number of rows every marker's block has. A
 * record source then hides whether records come from the whole file or through an index, and the
 * main loop takes each record through the position check, the marker filter and the decoding of
 * its genotypes. The htslib objects are shared through one vcf_handles, which must outlive the
 * record source. Input that cannot be used ends the run with a message naming the file.
 */
#include "prepare/vcf_reader.h"

#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "io/file_checks.h"
#include "numeric/run_stop.h"
#include "prepare/plink_fam.h"
#include "prepare/plink_map.h"
#include "prepare/report_text.h"
#include "prepare/vcf_position.h"

namespace hapshare::prepare {

namespace {

// Owns what htslib allocates for one reading. The pointers start null and are released if they
// were set, the iterator ahead of the indexes and the file last. Copying is deleted because two
// copies would release the same objects.
struct vcf_handles {
    htsFile* file = nullptr;
    bcf_hdr_t* header = nullptr;
    bcf1_t* record = nullptr;
    // Allocated and enlarged by bcf_get_genotypes and used again for the next record; gt_capacity
    // is its size in values, not bytes.
    int32_t* gt = nullptr;
    int gt_capacity = 0;
    hts_idx_t* index = nullptr;  // a BCF's
    tbx_t* tabix = nullptr;      // a bgzipped VCF's
    hts_itr_t* iterator = nullptr;
    // The text of the record last read through a tabix index; other ways of reading leave it
    // empty.
    kstring_t line = {0, 0, nullptr};
    vcf_handles() = default;
    vcf_handles(const vcf_handles&) = delete;
    vcf_handles& operator=(const vcf_handles&) = delete;
    ~vcf_handles() {
        std::free(gt);
        std::free(line.s);
        if (iterator) hts_itr_destroy(iterator);
        if (tabix) tbx_destroy(tabix);
        if (index) hts_idx_destroy(index);
        if (record) bcf_destroy(record);
        if (header) bcf_hdr_destroy(header);
        if (file) hts_close(file);
    }
};

const char* ids_name(vcf_sample_ids ids) { return ids == vcf_sample_ids::iid ? "IID" : "FID_IID"; }

// Joining with "_" can give two persons one key: FID a_b with IID c and FID a with IID b_c are
// both a_b_c. match_samples looks out for such repeats.
std::string sample_key(const source_person& p, vcf_sample_ids ids) {
    return ids == vcf_sample_ids::iid ? p.iid : p.fid + "_" + p.iid;
}

int matching_samples(const bcf_hdr_t* header, const std::vector<source_person>& persons, vcf_sample_ids ids) {
    std::unordered_map<std::string, int> keys;
    for (const source_person& p : persons) keys.emplace(sample_key(p, ids), 0);
    int found = 0;
    // Counts samples, not persons: the map serves as a set of keys, and persons who share a key do
    // not raise the number.
    for (int s = 0; s < bcf_hdr_nsamples(header); ++s) found += keys.count(header->samples[s]) != 0;
    return found;
}

// Ends the run when no sample of the VCF is a person of the .fam, with the
// counts and the way of matching that would find them.
[[noreturn]] void no_sample_matches(const std::string& vcf_path, const std::string& fam_path, const bcf_hdr_t* header,
                                    const std::vector<source_person>& persons, vcf_sample_ids ids) {
    const int samples = bcf_hdr_nsamples(header);
    std::string text = "hapshare-prepare: no sample of " + vcf_path + " matches a person of " + fam_path + " by " +
                       ids_name(ids) + " (" + count_of(samples, "sample", "samples") + ", " +
                       count_of(persons.size(), "person", "persons") + ")";
    if (samples == 0) {
        text += ": the file holds no genotypes";
    } else {
        // The other way of matching is tried just to word the advice; the run ends whatever it
        // finds.
        const vcf_sample_ids other = ids == vcf_sample_ids::iid ? vcf_sample_ids::fid_iid : vcf_sample_ids::iid;
        const int found = matching_samples(header, persons, other);
        text += found > 0 ? "; " + std::to_string(found) + " match by " + ids_name(other) + ": use --vcf-ids " +
                                (other == vcf_sample_ids::iid ? "iid" : "fid_iid")
                          : "; none matches by " + std::string(ids_name(other)) + " either: is " + fam_path +
                                " the pedigree of these samples?";
    }
    stop_run(text + "\n", 1);
}

// Row of each VCF sample in the genotype table (-1: not in the .fam); sets
// the matched persons' genotype rows.
std::vector<int> match_samples(const std::string& vcf_path, const std::string& fam_path, const bcf_hdr_t* header,
                               vcf_sample_ids ids, source_data& d) {
    std::vector<source_person>& persons = d.persons;
    std::unordered_map<std::string, int> by_key;
    std::unordered_map<std::string, int> repeated;  // key -> the second person it names
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const auto [at, fresh] = by_key.emplace(sample_key(persons[i], ids), static_cast<int>(i));
        // by_key keeps the first person with a key and `repeated` the second. A third changes
        // neither, as two are enough for the message.
        if (!fresh) repeated.emplace(at->first, static_cast<int>(i));
    }
    const int samples = bcf_hdr_nsamples(header);
    std::vector<int> row_of(samples, -1);
    int rows = 0, unmatched = 0;
    for (int s = 0; s < samples; ++s) {
        const std::string name = header->samples[s];
        const auto person = by_key.find(name);
        if (person == by_key.end()) {
            ++unmatched;
            continue;
        }
        // Persons sharing a key stop the run when a sample bears that key, since its genotypes
        // could belong to either. A repeated key that no sample uses does no harm and passes.
        if (repeated.count(name)) {
            const source_person& first = persons[person->second];
            const source_person& second = persons[repeated[name]];
            const std::string who = ids == vcf_sample_ids::iid
                                        ? "IID " + name + " in families " + first.fid + " and " + second.fid
                                        : first.fid + "/" + first.iid + " and " + second.fid + "/" + second.iid;
            stop_run(vcf_path + ": sample " + name + " matches more than one person of the .fam (" + who +
                         "); VCF samples are matched to .fam persons by " + ids_name(ids) + "\n",
                     1);
        }
        // Rows are numbered in sample order over the matched samples. If the second of three
        // samples is not in the .fam, row_of is {0, -1, 1} and the table has two rows.
        row_of[s] = rows;
        persons[person->second].genotype_row = rows++;
    }
    if (rows == 0) no_sample_matches(vcf_path, fam_path, header, persons, ids);
    d.genotypes.row_count = rows;
    if (unmatched > 0)
        d.notes.push_back("ignored " + count_of(unmatched, "sample", "samples") + " of " + vcf_path +
                          " without a person in the .fam");
    return row_of;
}

// The two alleles of one sample's GT values; ends the run on a call that is
// not diploid. A lone "." (one missing value, then the end of the sample's
// vector) is the usual shorthand for an untyped diploid call.
void read_call(const std::string& vcf_path, const source_marker& m, const char* sample, const int32_t* values,
               int ploidy, std::int16_t* out) {
    // "." alone is accepted both where the whole record has one value per sample and where other
    // samples have two, in which case htslib fills the second place with the end marker.
    if (bcf_gt_is_missing(values[0]) && (ploidy < 2 || values[1] == bcf_int32_vector_end)) {
        out[0] = out[1] = -1;
        return;
    }
    // A sample with fewer values than the record's ploidy is padded with the end marker, so "1"
    // among diploid calls stops the run just as it does in a record of ploidy 1. The marker is
    // tested first because it is no allele value. A half-missing call such as "./1" is kept as -1
    // and 1, and phasing is dropped: "0|1" and "0/1" give the same pair.
    for (int k = 0; k < 2; ++k) {
        const int32_t v = k < ploidy ? values[k] : bcf_int32_vector_end;
        if (v == bcf_int32_vector_end)
            stop_run(vcf_path + ": marker " + m.id + " (" + m.chromosome + ":" + std::to_string(m.position) +
                         "): sample " + sample + " has a haploid genotype; hapshare needs two alleles per person\n",
                     1);
        if (bcf_gt_is_missing(v)) {
            out[k] = -1;
            continue;
        }
        const int allele = bcf_gt_allele(v);
        if (allele < 0 || allele >= static_cast<int>(m.alleles.size()))
            stop_run(vcf_path + ": marker " + m.id + ": sample " + sample + " has allele " + std::to_string(allele) +
                         ", but the record lists " + std::to_string(m.alleles.size()) + " alleles\n",
                     1);
        // The cast cannot lose anything, since read_vcf refuses records with more than 32767
        // alleles.
        out[k] = static_cast<std::int16_t>(allele);
    }
}

// The index beside the file that a region can be read through, or "" (no
// region, no index, or a plain VCF, which cannot be indexed). An index older
// than the file may not describe it: it is not used, and a note says so.
std::string usable_index(const std::string& path, const htsFile* file, const marker_filter& filter,
                         std::vector<std::string>& notes) {
    namespace fs = std::filesystem;
    if (!filter.has_region) return "";
    const htsFormat* format = hts_get_format(const_cast<htsFile*>(file));
    std::vector<std::string> candidates;
    if (format->format == bcf) candidates = {path + ".csi"};
    // The first index that exists decides: a .tbi is preferred to a .csi, and when the one found
    // is too old the whole file is read without trying the next.
    if (format->format == vcf && format->compression == bgzf) candidates = {path + ".tbi", path + ".csi"};
    std::error_code error;
    for (const std::string& index : candidates) {
        if (!fs::is_regular_file(index, error)) continue;
        // Equal times are accepted, so an index written within the same clock tick as its file is
        // still used.
        if (fs::last_write_time(index, error) < fs::last_write_time(path, error)) {
            notes.push_back("ignored the index " + index + ", which is older than " + path +
                            ", and read the whole file");
            return "";
        }
        return index;
    }
    return "";
}

// The names among an index's contigs that are the region's chromosome, with
// or without "chr". Frees the array htslib made.
std::vector<std::string> region_contigs(const char** names, int count, const marker_filter& filter) {
    std::vector<std::string> found;
    for (int i = 0; i < count; ++i)
        if (chromosome_key(names[i]) == filter.chromosome) found.emplace_back(names[i]);
    // htslib hands over the array but keeps the names it points to, so the array alone is freed,
    // after the names wanted have been copied.
    std::free(names);
    return found;
}

// Reads the next record into h.record: 0, -1 at the end, below -1 on a fault.
using record_source = std::function<int()>;

// The whole file, or the region's records of each of `contigs` in turn.
record_source open_records(vcf_handles& h, const std::string& vcf_path, const std::string& index_path,
                           const marker_filter& filter, std::vector<int>& contigs) {
    // Without an index bcf_read serves for both formats, and its status already follows the
    // convention of record_source.
    if (index_path.empty()) return [&h] { return bcf_read(h.file, h.header, h.record); };
    const bool is_bcf = hts_get_format(h.file)->format == bcf;
    int count = 0;
    if (is_bcf) {
        h.index = bcf_index_load2(vcf_path.c_str(), index_path.c_str());
        if (!h.index) stop_run(vcf_path + ": cannot read its index " + index_path + "\n", 1);
        const char** names = bcf_index_seqnames(h.index, h.header, &count);
        for (const std::string& name : region_contigs(names, count, filter))
            contigs.push_back(bcf_hdr_name2id(h.header, name.c_str()));
    } else {
        h.tabix = tbx_index_load2(vcf_path.c_str(), index_path.c_str());
        if (!h.tabix) stop_run(vcf_path + ": cannot read its index " + index_path + "\n", 1);
        const char** names = tbx_seqnames(h.tabix, &count);
        for (const std::string& name : region_contigs(names, count, filter))
            contigs.push_back(tbx_name2id(h.tabix, name.c_str()));
    }
    // The filter's bounds are 1-based and inclusive, htslib's are 0-based with the end left out:
    // from 1000 to 2000 becomes 999 to 2000. A negative `to` means the whole chromosome.
    const hts_pos_t begin = filter.to < 0 ? 0 : std::max<hts_pos_t>(filter.from - 1, 0);
    const hts_pos_t end = filter.to < 0 ? HTS_POS_MAX : filter.to;
    // The source keeps its place in `next` and in h.iterator between calls. It refers to `h` and
    // `contigs` instead of copying them, so both must live as long as it is called. With no
    // matching contig the first call reports the end, and the reading has no markers.
    return [&h, is_bcf, begin, end, &contigs, next = std::size_t{0}]() mutable {
        for (;;) {
            if (!h.iterator) {
                if (next == contigs.size()) return -1;
                const int contig = contigs[next++];
                h.iterator = is_bcf ? bcf_itr_queryi(h.index, contig, begin, end)
                                    : tbx_itr_queryi(h.tabix, contig, begin, end);
                if (!h.iterator) return -2;
            }
            int status = 0;
            if (is_bcf) {
                status = bcf_itr_next(h.file, h.iterator, h.record);
            } else {
                status = tbx_itr_next(h.file, h.tabix, h.iterator, &h.line);
                // Tabix delivers a line of text, which still has to be parsed. A line that fails
                // to parse becomes -2, because -1 would pass for the end of the contig.
                if (status >= 0) status = vcf_parse1(&h.line, h.header, h.record) == 0 ? 0 : -2;
            }
            // The iterators may return any number from 0 up on success, while the caller goes on
            // for exactly 0.
            if (status >= 0) return 0;
            if (status < -1) return status;
            // This contig is used up; with the iterator cleared, the next turn of the loop opens
            // the following one or reports the end.
            hts_itr_destroy(h.iterator);
            h.iterator = nullptr;
        }
    };
}

}  // namespace

source_data read_vcf(const std::string& vcf_path, const std::string& fam_path, vcf_sample_ids ids,
                     const marker_filter& filter) {
    source_data d;
    d.persons = read_fam(fam_path);
    // match_samples sets a row for matched persons alone, so the rest must start out, and then
    // stay, untyped.
    for (source_person& p : d.persons) p.genotype_row = -1;

    hts_set_log_level(HTS_LOG_ERROR);  // a header without contig lines is common and harmless
    vcf_handles h;
    check_regular_input(vcf_path, vcf_path);
    h.file = bcf_open(vcf_path.c_str(), "r");
    if (!h.file) stop_run("can't open the file " + vcf_path + " for reading\n", 1);
    h.header = bcf_hdr_read(h.file);
    if (!h.header) stop_run(vcf_path + ": not a VCF or BCF file (no readable header)\n", 1);
    h.record = bcf_init();
    // This also sets the table's row_count, which the size of every marker's block below depends
    // on.
    const std::vector<int> row_of = match_samples(vcf_path, fam_path, h.header, ids, d);
    const int samples = bcf_hdr_nsamples(h.header);
    genotype_table& g = d.genotypes;

    const std::string index_path = usable_index(vcf_path, h.file, filter, d.notes);
    std::vector<int> contigs;
    const record_source next_record = open_records(h, vcf_path, index_path, filter, contigs);
    d.markers.through_index = !index_path.empty();

    std::string last = "the header";
    int status = 0;
    long long record = 0;
    // Records are numbered when the whole file is read. Through an index the number of skipped
    // records is not known, so 0 is passed and the message leaves the number out. The check comes
    // before the filter, so a malformed position stops the run even at a marker that would be left
    // out.
    while ((status = next_record()) == 0) {
        // A record read through a tabix index is parsed from h.line.
        check_vcf_position(h.file, index_path.empty() ? h.file->line : h.line, vcf_path,
                           index_path.empty() ? ++record : 0);
        bcf1_t* rec = h.record;
        // Unpacks as far as the ID and the alleles, which rec->d does not hold before this. The
        // genotypes are left packed until the filter has kept the marker.
        bcf_unpack(rec, BCF_UN_STR);
        source_marker m;
        m.chromosome = bcf_hdr_id2name(h.header, rec->rid);
        // htslib counts positions from 0: POS 4000 is held as 3999.
        m.position = rec->pos + 1;
        m.id = marker_name(rec->d.id ? rec->d.id : ".", m.chromosome, m.position);
        // Set before the filter, so a later read error names the last record read, whether or not
        // it was kept.
        last = "marker " + m.id;
        if (!keep_marker(filter, m, d.markers)) continue;
        // The genotype table stores allele indices as 16-bit signed numbers.
        if (rec->n_allele > 32767) stop_run(vcf_path + ": marker " + m.id + " has more than 32767 alleles\n", 1);
        for (int a = 0; a < rec->n_allele; ++a) m.alleles.emplace_back(rec->d.allele[a]);

        const std::size_t base = g.alleles.size();
        // The new block starts out untyped, so a record without GT needs no further work. As one
        // block is added for each marker kept, marker j begins at j * row_count * 2, which is
        // where allele_at looks.
        g.alleles.resize(base + static_cast<std::size_t>(g.row_count) * 2, -1);
        const int values = bcf_get_genotypes(h.header, rec, &h.gt, &h.gt_capacity);
        if (values > 0 && samples > 0) {  // a record without GT leaves every call untyped
            // bcf_get_genotypes returns the number of values over all samples, padded to the
            // highest ploidy in the record: 200 values for 100 samples mean two each. One triploid
            // call therefore makes the ploidy 3 and stops the run, even if that sample is not in
            // the .fam.
            const int ploidy = values / samples;
            if (ploidy > 2)
                stop_run(vcf_path + ": marker " + m.id + " has genotypes of ploidy " + std::to_string(ploidy) +
                             "; hapshare needs two alleles per person\n",
                         1);
            for (int s = 0; s < samples; ++s)
                if (row_of[s] >= 0)
                    read_call(vcf_path, m, h.header->samples[s], h.gt + static_cast<std::size_t>(s) * ploidy, ploidy,
                              &g.alleles[base + 2 * static_cast<std::size_t>(row_of[s])]);
        }
        // `m` is moved from here, so its ID and alleles have to be used before this line.
        g.markers.push_back(std::move(m));
    }
    // -1 is the ordinary end of the records; a lower status means a damaged or truncated file,
    // whose markers so far must not pass for a complete reading.
    if (status < -1) stop_run(vcf_path + ": the file cannot be read after " + last + "\n", 1);

    d.description = "read " + count_of(d.persons.size(), "person", "persons") + " from " + fam_path + " and " +
                    count_of(d.markers.read, "marker", "markers") + " of " + count_of(samples, "sample", "samples") +
                    " from " + vcf_path;
    if (!index_path.empty()) d.description += " (the region " + filter.region_text + ", through " + index_path + ")";
    return d;
}

}  // namespace hapshare::prepare
