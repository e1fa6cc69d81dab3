#include "prepare/vcf_reader.h"

#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "io/file_checks.h"
#include "numeric/run_stop.h"
#include "prepare/report_text.h"
#include "prepare/plink_fam.h"
#include "prepare/plink_map.h"
#include "prepare/vcf_position.h"

namespace hapshare::prepare {

namespace {

struct vcf_handles {
    htsFile* file = nullptr;
    bcf_hdr_t* header = nullptr;
    bcf1_t* record = nullptr;
    int32_t* gt = nullptr;
    int gt_capacity = 0;
    vcf_handles() = default;
    vcf_handles(const vcf_handles&) = delete;
    vcf_handles& operator=(const vcf_handles&) = delete;
    ~vcf_handles() {
        std::free(gt);
        if (record) bcf_destroy(record);
        if (header) bcf_hdr_destroy(header);
        if (file) hts_close(file);
    }
};

// Row of each VCF sample in the genotype table (-1: not in the .fam); sets
// the matched persons' genotype rows.
std::vector<int> match_samples(const std::string& vcf_path, const bcf_hdr_t* header, source_data& d) {
    std::vector<source_person>& persons = d.persons;
    std::unordered_map<std::string, int> by_iid;
    std::unordered_map<std::string, std::string> repeated;  // IID -> the second FID it was seen in
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const auto [at, fresh] = by_iid.emplace(persons[i].iid, static_cast<int>(i));
        if (!fresh) repeated.emplace(persons[i].iid, persons[i].fid);
    }
    const int samples = bcf_hdr_nsamples(header);
    std::vector<int> row_of(samples, -1);
    int rows = 0, unmatched = 0;
    for (int s = 0; s < samples; ++s) {
        const std::string name = header->samples[s];
        const auto person = by_iid.find(name);
        if (person == by_iid.end()) {
            ++unmatched;
            continue;
        }
        if (repeated.count(name))
            stop_run(vcf_path + ": sample " + name + " matches more than one person of the .fam (IID " + name +
                         " in families " + persons[person->second].fid + " and " + repeated[name] +
                         "); VCF samples are matched to .fam persons by IID\n",
                     1);
        row_of[s] = rows;
        persons[person->second].genotype_row = rows++;
    }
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
    if (bcf_gt_is_missing(values[0]) && (ploidy < 2 || values[1] == bcf_int32_vector_end)) {
        out[0] = out[1] = -1;
        return;
    }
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
        out[k] = static_cast<std::int16_t>(allele);
    }
}

}  // namespace

source_data read_vcf(const std::string& vcf_path, const std::string& fam_path, const marker_filter& filter) {
    source_data d;
    d.persons = read_fam(fam_path);
    for (source_person& p : d.persons) p.genotype_row = -1;
    d.genotypes.keep_listed_alleles = true;

    hts_set_log_level(HTS_LOG_ERROR);  // a header without contig lines is common and harmless
    vcf_handles h;
    check_regular_input(vcf_path, vcf_path);
    h.file = bcf_open(vcf_path.c_str(), "r");
    if (!h.file) stop_run("can't open the file " + vcf_path + " for reading\n", 1);
    h.header = bcf_hdr_read(h.file);
    if (!h.header) stop_run(vcf_path + ": not a VCF or BCF file (no readable header)\n", 1);
    h.record = bcf_init();
    const std::vector<int> row_of = match_samples(vcf_path, h.header, d);
    const int samples = bcf_hdr_nsamples(h.header);
    genotype_table& g = d.genotypes;

    std::string last = "the header";
    int status = 0;
    long long record = 0;
    while ((status = bcf_read(h.file, h.header, h.record)) == 0) {
        check_vcf_position(h.file, vcf_path, ++record);
        bcf1_t* rec = h.record;
        bcf_unpack(rec, BCF_UN_STR);
        source_marker m;
        m.chromosome = bcf_hdr_id2name(h.header, rec->rid);
        m.position = rec->pos + 1;
        m.id = marker_name(rec->d.id ? rec->d.id : ".", m.chromosome, m.position);
        last = "marker " + m.id;
        if (!keep_marker(filter, m, d.markers)) continue;
        if (rec->n_allele > 32767) stop_run(vcf_path + ": marker " + m.id + " has more than 32767 alleles\n", 1);
        for (int a = 0; a < rec->n_allele; ++a) m.alleles.emplace_back(rec->d.allele[a]);

        const std::size_t base = g.alleles.size();
        g.alleles.resize(base + static_cast<std::size_t>(g.row_count) * 2, -1);
        const int values = bcf_get_genotypes(h.header, rec, &h.gt, &h.gt_capacity);
        if (values > 0 && samples > 0) {  // a record without GT leaves every call untyped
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
        g.markers.push_back(std::move(m));
    }
    if (status < -1) stop_run(vcf_path + ": the file cannot be read after " + last + "\n", 1);

    d.description = "read " + count_of(d.persons.size(), "person", "persons") + " from " + fam_path + " and " +
                    count_of(d.markers.read, "marker", "markers") + " of " + count_of(samples, "sample", "samples") +
                    " from " + vcf_path;
    return d;
}

}  // namespace hapshare::prepare
