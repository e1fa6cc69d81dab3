/*
 * Converts between three forms of one scan: the options a run was given, the list of setting pairs
 * that decides its results, and the lines of scan.plan. scan_settings turns options into pairs and
 * options_from_settings turns them back, so the two must know the same option names and spellings.
 * plan_text writes a plan and parse_plan reads it through plan_reader, one line ahead, in the same
 * fixed order. Both directions go through plan_identity, a checksum over the setting and input
 * lines, which ties a plan to its windows. plan_difference explains in words why a stored plan
 * does not fit the present run.
 */
#include "scan_driver/scan_plan.h"

#include <cstdio>
#include <map>

#include "driver/version.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "scan/crc32.h"
#include "scan_driver/text_fields.h"

namespace hapshare::scan {

namespace {

// The plan's text and its identity both use this line, so a change to its format also changes the
// identity of plans already on disk, and parse_plan would then refuse them as damaged.
std::string setting_line(const setting& s) { return "setting " + s.first + " " + s.second + "\n"; }

// The path comes last because it may hold blanks: the size and the checksum before it are single
// words, so the reader can take the remainder of the line as the path.
std::string input_line(const input_file& f) {
    return "input " + std::to_string(f.size) + " " + f.md5 + " " + f.path + "\n";
}

// The order counts: the same settings in another order give another checksum. The text is rebuilt
// from the parsed values and not taken from the file, so what parse_plan stores must print back to
// the very bytes it read.
std::string identity_of(const std::vector<setting>& settings, const std::vector<input_file>& inputs) {
    std::string text;
    for (const setting& s : settings) text += setting_line(s);
    for (const input_file& f : inputs) text += input_line(f);
    return crc32_hex(crc32(text));
}

// Indexed by scan_settings, 0 for untype and 1 for stop; options_from_settings compares with the
// word "stop", so the spelling must stay the same in both places.
const char* const mendel_names[] = {"untype", "stop"};

// The lines of scan.plan one by one, each split into its keyword and the rest.
struct plan_reader {
    // A reference, so the path given to the reader must outlive it.
    const std::string& path;
    text_cursor cursor;
    // The line last read by next(), for messages; at the end of the file it stays on the last line
    // there was.
    int line = 0;
    // Views into the plan's text, replaced by each next(): whatever is to be kept has to be copied
    // into a string first.
    std::string_view keyword, rest;

    [[noreturn]] void fail(const std::string& what) const { input_error(path, line, what); }

    // Moves to the next line and splits it at its first blank only, so "marker rs7 1500" gives the
    // keyword "marker" and the rest "rs7 1500". Returns false at the end of the text and then
    // leaves keyword and rest as they were, so callers must look at the result before the keyword.
    bool next() {
        if (at_end(cursor)) return false;
        line = cursor.line;
        std::string_view text = current_line(cursor);
        skip_lines(cursor, 1);
        const std::size_t blank = text.find(' ');
        keyword = text.substr(0, blank);
        // A line without a blank, such as "end", is all keyword and has an empty rest.
        rest = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        return true;
    }

    // For a line that must come next. It reads that line itself, so it must not be called when the
    // reader already stands on an unused line, as it does after one of parse_plan's loops.
    void expect(std::string_view word) {
        if (!next()) fail("expected a line \"" + std::string(word) + " ...\", found the end of the file: the plan was cut short");
        if (keyword != word) fail("expected a line \"" + std::string(word) + " ...\", found " + hapshare::quoted(keyword));
    }

    // Demands the exact number of words, so callers may index the result up to count - 1 without a
    // check of their own.
    std::vector<std::string_view> words(std::size_t count) const {
        const std::vector<std::string_view> w = split_words(rest);
        if (w.size() != count)
            fail("expected " + std::to_string(count) + " words after \"" + std::string(keyword) + "\", found " +
                 std::to_string(w.size()));
        return w;
    }

    // The minimum is allowed itself: with minimum 1, "1" passes and "0" fails.
    int count(std::string_view text, int minimum) const {
        int value = 0;
        if (!parse_int(text, value) || value < minimum)
            fail("expected a whole number of at least " + std::to_string(minimum) + ", found " + hapshare::quoted(text));
        return value;
    }

    // Reads a whole number of 0 or more that may exceed an int; parse_plan uses it for the size of
    // an input file as well as for positions.
    long long position(std::string_view text) const {
        long long value = 0;
        std::size_t used = 0;
        try {
            value = std::stoll(std::string(text), &used);
        } catch (...) {
            // stoll throws when there is no number or it is out of range; used = 0 then fails the
            // length test below, so these cases end in the same message as the others.
            used = 0;
        }
        // stoll stops at the first character it can't use: for "12x" it returns 12 with used 2,
        // and the comparison with the size 3 refuses it.
        if (text.empty() || used != text.size() || value < 0)
            fail("expected a position in base pairs, found " + hapshare::quoted(text));
        return value;
    }
};

}  // namespace

int scan_plan::window_count() const {
    int count = 0;
    for (const planned_chromosome& c : chromosomes) count += static_cast<int>(c.windows.size());
    return count;
}

// Lists the windows chromosome by chromosome in the plan's order. The places point into the plan,
// so it must outlive them and its chromosome and window vectors must not change meanwhile; a
// temporary plan would leave them dangling.
std::vector<window_place> plan_windows(const scan_plan& plan) {
    std::vector<window_place> places;
    for (const planned_chromosome& c : plan.chromosomes)
        for (const planned_window& w : c.windows) places.push_back({&c, &w});
    return places;
}

// Searches in plan order and gives the first match. The place is copied out of the temporary list,
// but its pointers lead into the plan itself and stay valid as long as that does.
window_place find_window(const scan_plan& plan, const std::string& name) {
    for (const window_place& place : plan_windows(plan))
        if (place.window->name == name) return place;
    return {};
}

// Builds the pairs in a fixed order, which the identity depends on. Options left unset are mostly
// omitted instead of written as empty, and options_from_settings gives them their defaults again.
// A new option that affects results needs a branch in both functions, since the reading side stops
// at a name it does not know.
std::vector<setting> scan_settings(const scan_options& options) {
    const prepare::prepare_options& o = options.input;
    std::vector<setting> s;
    switch (o.kind) {
        case prepare::input_kind::plink_text: s.emplace_back("--file", o.prefix); break;
        case prepare::input_kind::plink_binary: s.emplace_back("--bfile", o.prefix); break;
        case prepare::input_kind::vcf:
            s.emplace_back("--vcf", o.vcf_file);
            s.emplace_back("--fam", o.fam_file);
            s.emplace_back("--vcf-ids", o.vcf_ids == prepare::vcf_sample_ids::iid ? "iid" : "fid_iid");
            break;
    }
    if (!o.pheno_file.empty()) s.emplace_back("--pheno", o.pheno_file);
    if (!o.pheno_name.empty()) s.emplace_back("--pheno-name", o.pheno_name);
    if (!o.region.empty()) s.emplace_back("--region", o.region);
    if (!o.marker_list.empty()) s.emplace_back("--markers", o.marker_list);
    // The names are joined with commas, so chromosomes 1, 2 and X become "1,2,X";
    // options_from_settings splits them at the same commas.
    if (!o.chromosomes.empty()) {
        std::string list;
        for (const std::string& name : o.chromosomes) list += (list.empty() ? "" : ",") + name;
        s.emplace_back("--chr", list);
    }
    if (o.strict) s.emplace_back("--strict", "on");
    s.emplace_back("--mendel-errors", mendel_names[o.mendel_errors == prepare::mendel_mode::untype ? 0 : 1]);
    s.emplace_back("--window", options.window == 0 ? "all" : std::to_string(options.window));
    // With one window per chromosome a step has no meaning, so it is left out, and a different
    // --step then does not make two scans differ.
    if (options.window != 0) s.emplace_back("--step", std::to_string(options.step));
    s.emplace_back("--replicates", std::to_string(o.replicates));
    s.emplace_back("--segment-length", std::to_string(o.segment_length));
    if (!o.centre) s.emplace_back("--no-centre", "on");
    // The cutoff matters only when merging, so it is recorded only with --merge.
    if (o.merge) {
        s.emplace_back("--merge", "on");
        s.emplace_back("--cutoff", statistic_text(o.cutoff));
    }
    return s;
}

// Starts from default options and lets each setting overwrite its part. What the settings do not
// carry, such as out_dir, threads and keep_windows, keeps its default here, and the caller must
// take it from its own command line.
scan_options options_from_settings(const std::vector<setting>& settings) {
    scan_options options;
    prepare::prepare_options& o = options.input;
    // Names the setting in its message, as there is no plan line to point to any more.
    const auto number = [](const setting& s) {
        int value = 0;
        if (!parse_int(s.second, value)) stop_run("scan plan: the setting " + s.first + " is not a whole number\n", 1);
        return value;
    };
    for (const setting& s : settings) {
        const std::string& name = s.first;
        const std::string& value = s.second;
        if (name == "--file" || name == "--bfile") {
            // The prefix means text or binary PLINK files depending on the option's name, so the
            // kind is set together with it.
            o.kind = name == "--file" ? prepare::input_kind::plink_text : prepare::input_kind::plink_binary;
            o.prefix = value;
        } else if (name == "--vcf") {
            o.kind = prepare::input_kind::vcf;
            o.vcf_file = value;
        } else if (name == "--fam") {
            o.fam_file = value;
        } else if (name == "--vcf-ids") {
            o.vcf_ids = value == "iid" ? prepare::vcf_sample_ids::iid : prepare::vcf_sample_ids::fid_iid;
        } else if (name == "--pheno") {
            o.pheno_file = value;
        } else if (name == "--pheno-name") {
            o.pheno_name = value;
        } else if (name == "--region") {
            o.region = value;
        } else if (name == "--markers") {
            o.marker_list = value;
        } else if (name == "--chr") {
            // For "1,22" the first round takes "1" up to the comma at 1 and goes on at 2; the
            // second finds no comma, so the size 4 ends the name "22", and at = 5 ends the loop.
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                o.chromosomes.push_back(value.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (name == "--strict") {
            o.strict = true;
        } else if (name == "--mendel-errors") {
            o.mendel_errors = value == "stop" ? prepare::mendel_mode::stop : prepare::mendel_mode::untype;
        } else if (name == "--window") {
            options.window = value == "all" ? 0 : number(s);
        } else if (name == "--step") {
            options.step = number(s);
        } else if (name == "--replicates") {
            o.replicates = number(s);
        } else if (name == "--segment-length") {
            o.segment_length = number(s);
        } else if (name == "--no-centre") {
            o.centre = false;
        } else if (name == "--merge") {
            o.merge = true;
        } else if (name == "--cutoff") {
            if (!parse_real(value, o.cutoff)) stop_run("scan plan: the setting --cutoff is not a number\n", 1);
        } else {
            // An unknown setting stops the run instead of being passed over, since a window run
            // without it could differ from the other windows of its scan.
            stop_run("scan plan: unknown setting " + hapshare::quoted(name) + "\n", 1);
        }
    }
    return options;
}

std::string plan_identity(const scan_plan& plan) { return identity_of(plan.settings, plan.inputs); }

// Writes the sections in the order in which parse_plan expects them; a line added or moved here
// needs the same change there.
std::string plan_text(const scan_plan& plan) {
    std::string t = std::string(plan_magic) + "\n";
    t += "version " + plan.version + "\n";
    t += "command " + plan.command_line + "\n";
    t += "directory " + plan.directory + "\n";
    for (const setting& s : plan.settings) t += setting_line(s);
    for (const input_file& f : plan.inputs) t += input_line(f);
    t += "identity " + plan_identity(plan) + "\n";
    t += "families " + std::to_string(plan.family_count) + "\n";
    t += "children " + std::to_string(plan.child_count) + "\n";
    t += "markers " + std::to_string(plan.markers_read) + " " + std::to_string(plan.markers_scanned) + "\n";
    for (const std::string& line : plan.report) t += "report " + line + "\n";
    for (const auto& [stage, seconds] : plan.seconds) t += "seconds " + stage + " " + seconds_field(seconds) + "\n";
    for (const planned_chromosome& c : plan.chromosomes) {
        // The counts go ahead of the lists so that the reader knows how many marker and window
        // lines belong to this chromosome.
        t += "chromosome " + c.name + " " + std::to_string(c.markers.size()) + " " + std::to_string(c.windows.size()) +
             "\n";
        for (const planned_marker& m : c.markers) t += "marker " + m.id + " " + std::to_string(m.position) + "\n";
        for (const planned_window& w : c.windows)
            t += "window " + w.name + " " + std::to_string(w.number) + " " + std::to_string(w.span.first) + " " +
                 std::to_string(w.span.count) + "\n";
    }
    // The closing line lets the reader tell a complete plan from one cut short between two lines.
    return t + "end\n";
}

// Walks through the sections in order. Lines that must be there are read with expect(); sections
// of unknown length are loops that stop at the first line of another keyword and leave it in the
// reader for the next section. A fault anywhere ends the run, so a returned plan is complete, has
// at least one chromosome, and each chromosome has at least one marker and one window.
scan_plan parse_plan(const std::string& path, const std::string& text) {
    plan_reader in{path, text_cursor{text}, 0, {}, {}};
    scan_plan plan;
    // The first line has been split at its blank like any other, so it is joined again before the
    // comparison with plan_magic.
    if (!in.next() || std::string(in.keyword) + " " + std::string(in.rest) != plan_magic)
        stop_run(path + " is not a scan plan of this program: it does not begin with \"" + plan_magic + "\"\n", 1);
    in.expect("version");
    plan.version = std::string(in.rest);
    in.expect("command");
    plan.command_line = std::string(in.rest);
    in.expect("directory");
    plan.directory = std::string(in.rest);
    bool more = in.next();
    for (; more && in.keyword == "setting"; more = in.next()) {
        const std::size_t blank = in.rest.find(' ');
        // Only the first blank separates option and value, so a value such as a file name may hold
        // blanks itself.
        if (blank == std::string_view::npos) in.fail("expected a setting's option and value");
        plan.settings.emplace_back(std::string(in.rest.substr(0, blank)), std::string(in.rest.substr(blank + 1)));
    }
    for (; more && in.keyword == "input"; more = in.next()) {
        const std::vector<std::string_view> w = split_words(in.rest);
        if (w.size() < 3) in.fail("expected an input file's size, checksum and path");
        // The path starts where the third word does and runs to the end of the line. With a size
        // of 4 digits and an md5 of 32, path_at is 4 + 1 + 32 + 1 = 38, and "/data/my trios.ped"
        // is kept whole.
        const std::size_t path_at = w[2].data() - in.rest.data();
        plan.inputs.push_back({std::string(in.rest.substr(path_at)), in.position(w[0]), std::string(w[1])});
    }
    if (!more || in.keyword != "identity") in.fail("expected the line \"identity ...\"");
    // Settings and inputs are complete at this point, which is all plan_identity needs; the rest
    // of the plan is not covered by this checksum.
    if (in.rest != plan_identity(plan))
        in.fail("the identity " + hapshare::quoted(in.rest) + " is not that of the settings and inputs above it (" +
                plan_identity(plan) + "): the plan is damaged");
    in.expect("families");
    plan.family_count = in.count(in.words(1)[0], 1);
    in.expect("children");
    plan.child_count = in.count(in.words(1)[0], 1);
    in.expect("markers");
    const auto counts = in.words(2);
    plan.markers_read = in.count(counts[0], 0);
    plan.markers_scanned = in.count(counts[1], 1);
    more = in.next();
    for (; more && in.keyword == "report"; more = in.next()) plan.report.emplace_back(in.rest);
    for (; more && in.keyword == "seconds"; more = in.next()) {
        const auto w = in.words(2);
        double seconds = 0;
        // Written as !(seconds >= 0) so that a NaN, which fails every comparison, is refused along
        // with negative times.
        if (!parse_real(w[1], seconds) || !(seconds >= 0)) in.fail("expected a time in seconds");
        plan.seconds.emplace_back(std::string(w[0]), seconds);
    }
    for (; more && in.keyword == "chromosome"; more = in.next()) {
        const auto w = in.words(3);
        planned_chromosome c;
        c.name = std::string(w[0]);
        const int markers = in.count(w[1], 1), windows = in.count(w[2], 1);
        // The announced count drives the loop: with a marker line missing, expect() meets the
        // first window line instead and fails there.
        for (int j = 0; j < markers; ++j) {
            in.expect("marker");
            const auto m = in.words(2);
            c.markers.push_back({std::string(m[0]), in.position(m[1])});
        }
        for (int k = 0; k < windows; ++k) {
            in.expect("window");
            const auto v = in.words(4);
            planned_window window{std::string(v[0]), in.count(v[1], 1), {in.count(v[2], 0), in.count(v[3], 1)}};
            // Checked here because later code indexes the marker list with the span. Of 40
            // markers, first 35 with count 5 ends exactly at 40 and passes; first 36 gives 41 and
            // fails.
            if (window.span.first + window.span.count > markers)
                in.fail("the window " + window.name + " runs past its chromosome's " + std::to_string(markers) +
                        " markers");
            c.windows.push_back(std::move(window));
        }
        plan.chromosomes.push_back(std::move(c));
    }
    // The loop above ended on a line that is not a chromosome or at the end of the file; more
    // tells which, and so chooses the message.
    if (!more || in.keyword != "end" || !in.rest.empty())
        in.fail(more ? "expected a line \"chromosome ...\" or \"end\", found " + hapshare::quoted(in.keyword)
                     : std::string("expected the line \"end\": the plan was cut short"));
    if (in.next()) in.fail("the plan goes on after its line \"end\"");
    if (plan.chromosomes.empty()) in.fail("the plan has no chromosome");
    return plan;
}

scan_plan read_plan(const std::string& path) {
    std::string text;
    if (!read_whole_file(path, text)) stop_run("can't read the scan plan " + path + "\n", 1);
    return parse_plan(path, text);
}

// Settings are compared first, by name and not by position, then the input files pair by pair in
// their order. Version, command line and directory are not looked at, so a scan may be resumed
// from elsewhere or by another command as long as these agree.
std::string plan_difference(const scan_plan& stored, const std::vector<setting>& settings,
                            const std::vector<input_file>& inputs) {
    std::map<std::string, std::string> there(stored.settings.begin(), stored.settings.end());
    std::map<std::string, std::string> here(settings.begin(), settings.end());
    // A flag is stored as "on", so it is worded "given" or "not given": with --strict in the
    // stored plan alone, the phrase is "--strict is given there and not given here".
    const auto shown = [](const std::map<std::string, std::string>& m, const std::string& name) {
        const auto found = m.find(name);
        if (found == m.end()) return std::string("not given");
        return found->second == "on" ? std::string("given") : found->second;
    };
    // Both sides are walked, as a setting present on one side alone is met only there. The maps
    // are sorted, so the difference reported is the first by option name.
    for (const auto* side : {&there, &here})
        for (const auto& [name, value] : *side) {
            const std::string a = shown(there, name), b = shown(here, name);
            if (a != b) return name + " is " + a + " there and " + b + " here";
        }
    for (std::size_t k = 0; k < stored.inputs.size() && k < inputs.size(); ++k) {
        const input_file &a = stored.inputs[k], &b = inputs[k];
        if (a.path != b.path) return "it read " + a.path + " where this run reads " + b.path;
        if (a.size != b.size || a.md5 != b.md5)
            return "the input file " + a.path + " has changed since (" + std::to_string(a.size) + " bytes, md5 " +
                   a.md5 + " there; " + std::to_string(b.size) + " bytes, md5 " + b.md5 + " now)";
    }
    // The pairs that exist on both sides agree, so a difference in number is what remains to be
    // told.
    if (stored.inputs.size() != inputs.size()) return "it read other input files";
    return "";
}

}  // namespace hapshare::scan
