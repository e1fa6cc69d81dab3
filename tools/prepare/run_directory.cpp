/*
 * Keeps a run directory recognisable through the log left in it. log_text ends the log with a line
 * of file names, files_prepare_wrote reads those names back on a later run, and foreign_entries
 * compares them with what the directory holds now. write_run_files puts a run's files in place
 * together, and command_line_text quotes the words of a command so that a shell would read them
 * back unchanged.
 */
#include "prepare/run_directory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "io/output_file.h"
#include "io/text_input.h"
#include "driver/version.h"
#include "numeric/run_stop.h"

namespace hapshare::prepare {

namespace fs = std::filesystem;

namespace {

// log_text writes this tag and files_prepare_wrote looks for it, so with a changed tag the files
// named in existing logs would count as foreign.
const char* const files_tag = "files: ";

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A temporary file of one of `names` (left by a run that was stopped).
bool temporary_of(const std::string& entry, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (is_temporary_of(entry, name)) return true;
    return false;
}

}  // namespace

std::vector<std::string> files_prepare_wrote(const std::string& dir) {
    std::string log;
    if (!read_whole_file((fs::path(dir) / log_file_name).string(), log)) return {};
    if (log.rfind("hapshare-prepare ", 0) != 0) return {};  // not our log
    std::vector<std::string> files;
    text_cursor cursor{log};
    for (; !at_end(cursor); skip_lines(cursor, 1)) {
        const std::string_view line = current_line(cursor);
        if (line.rfind(files_tag, 0) != 0) continue;
        for (std::string_view word : split_words(line.substr(std::string_view(files_tag).size()))) {
            // With an error_code a lookup that fails counts as "not there" instead of throwing.
            std::error_code error;
            if (fs::exists(fs::path(dir) / word, error)) files.emplace_back(word);
        }
    }
    return files;
}

std::vector<std::string> foreign_entries(const std::string& dir, const std::vector<std::string>& names) {
    std::error_code error;
    if (!fs::is_directory(dir, error)) return {};
    std::vector<std::string> ours = files_prepare_wrote(dir);
    std::vector<std::string> foreign;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // A logged name covers a regular file: a directory that has taken the name is foreign. So
        // is a file named in `names` that the log does not list.
        if (entry.is_regular_file(error) && listed(ours, name)) continue;
        if (temporary_of(name, ours) || temporary_of(name, names)) continue;
        foreign.push_back(name);
    }
    // A directory iterator gives entries in no particular order.
    std::sort(foreign.begin(), foreign.end());
    return foreign;
}

std::string log_text(const std::string& command_line, const std::vector<std::string>& report,
                     const std::vector<std::string>& files) {
    std::error_code error;
    std::string t = "hapshare-prepare " + std::string(program_version) + "\n";
    t += "command: " + command_line + "\n";
    t += "working directory: " + fs::current_path(error).string() + "\n";
    // A report line must not begin with files_tag, or files_prepare_wrote would take its words for
    // file names.
    for (const std::string& line : report) t += line + "\n";
    t += files_tag;
    // The names are split at blanks when read back, so none may contain one. The log's own name
    // has to be among them, or the next run would find prepare.log foreign.
    for (std::size_t i = 0; i < files.size(); ++i) t += (i > 0 ? " " : "") + files[i];
    return t + "\n";
}

void write_run_files(const std::string& dir, const std::vector<run_file>& files, bool durable) {
    // Every file is written whole (where a full disk shows) before any
    // replaces its predecessor, and they take their places together, so a
    // failure leaves the directory as it was (a directory made for them is
    // removed again).
    output_group group(dir, durable);
    for (const run_file& file : files) std::fwrite(file.text.data(), 1, file.text.size(), group.add(file.name));
    group.commit();
}

std::string command_line_text(int argc, const char* const* argv) {
    std::string t;
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        // An empty word is not plain, so it is written as '' and keeps its place among the
        // arguments.
        const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                   "0123456789_-+=/.,:@%") == std::string::npos;
        std::string quoted_word = "'";
        // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
        // quote written and the quoting opened again: it's becomes 'it'\''s'.
        for (char c : word) quoted_word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        t += (i > 0 ? " " : "") + (plain ? word : quoted_word + "'");
    }
    return t;
}

}  // namespace hapshare::prepare
