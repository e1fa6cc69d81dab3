/*
 * Gives tests a scratch directory, runs commands through the shell while capturing what they
 * print, and records directory contents for comparison. The run_program overloads build a quoted
 * command line with empty input and end in run_shell, which starts the process. read_file serves
 * the captured output, temp_dir and snapshot alike.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "numeric/run_stop.h"

namespace hapshare::testing {

temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hapshare-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X's in place, so the path is taken only now.
    path_ = pattern;
}

temp_dir::~temp_dir() {
    // The error_code overload reports failures without throwing, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void temp_dir::write(const std::string& name, const std::string& contents) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << contents;
}

std::string stop_text(const std::function<void()>& body, int status) {
    try {
        body();
    } catch (const run_stop& stop) {
        // A wrong status is recorded without ending the function, so the text still reaches the
        // caller.
        EXPECT_EQ(stop.status, status);
        return stop.text;
    }
    return "no stop";
}

std::string temp_dir::read(const std::string& name) const { return read_file(path_ / name); }

bool temp_dir::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

std::vector<std::string> edited_lines(std::vector<std::string> lines, const std::map<int, std::string>& edits) {
    // The map runs in ascending order: edits before a cut are applied, later ones dropped.
    for (const auto& [number, text] : edits) {
        if (text == "<cut>") {
            lines.resize(static_cast<std::size_t>(number - 1));
            break;
        }
        if (number > static_cast<int>(lines.size())) lines.resize(static_cast<std::size_t>(number));
        lines[static_cast<std::size_t>(number - 1)] = text;
    }
    return lines;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened reads as an empty string.
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (auto entry = fs::recursive_directory_iterator(dir); entry != fs::recursive_directory_iterator(); ++entry) {
        // symlink_status describes the link itself, where status would describe its target.
        const auto status = entry->symlink_status();
        std::string& seen = files[fs::relative(entry->path(), dir).string()];
        if (fs::is_regular_file(status))
            seen = read_file(entry->path());
        else if (fs::is_symlink(status))
            seen = "<link to " + fs::read_symlink(entry->path()).string() + ">";
        else if (fs::is_directory(status))
            seen = "<directory>";
        else
            seen = "<kind " + std::to_string(static_cast<int>(status.type())) + ">";
    }
    return files;
}

run_result run_program(const std::filesystem::path& dir) { return run_program(dir, HAPSHARE_BINARY); }

run_result run_program(const std::filesystem::path& dir, const std::string& binary) {
    return run_shell(dir, "'" + binary + "' </dev/null");
}

run_result run_program(const std::filesystem::path& dir, const std::string& binary,
                       const std::vector<std::string>& args) {
    std::string command = "'" + binary + "'";
    for (const std::string& arg : args) {
        command += " '";
        // A single quote closes the quoted word, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        for (char c : arg) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "'";
    }
    return run_shell(dir, command + " </dev/null");
}

run_result run_shell(const std::filesystem::path& dir, const std::string& command) {
    // The captures lie beside dir, not in it, so a snapshot of dir misses them. This needs a path
    // without a trailing slash.
    const std::filesystem::path out = dir.string() + ".stdout", err = dir.string() + ".stderr";
    // The braces make the redirections cover the whole command, and && skips it if cd fails.
    const std::string line =
        "cd '" + dir.string() + "' && { " + command + " ; } >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(line.c_str());
    run_result result;
    // -1 means that the shell did not exit normally or could not be started.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out);
    result.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

}  // namespace hapshare::testing
