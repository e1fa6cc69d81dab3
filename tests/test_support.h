#pragma once
// Shared test helpers: temporary run directories and running the real program.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hapshare::testing {

// A fresh directory under the system's temporary directory, removed at the end.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& contents) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct run_result {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs the hapshare binary (or `binary`) in `dir` with standard input at its end.
run_result run_program(const std::filesystem::path& dir);
run_result run_program(const std::filesystem::path& dir, const std::string& binary);
// The same with arguments (each passed as one word).
run_result run_program(const std::filesystem::path& dir, const std::string& binary,
                       const std::vector<std::string>& args);

// Runs the shell command `command` in `dir` (standard input as the command
// sets it, else inherited), capturing its standard output and error.
run_result run_shell(const std::filesystem::path& dir, const std::string& command);

// Runs `body` with the working directory set to `dir`, then restores it.
template <class Body>
void in_directory(const std::filesystem::path& dir, Body body) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    try {
        body();
    } catch (...) {
        std::filesystem::current_path(previous);
        throw;
    }
    std::filesystem::current_path(previous);
}

std::string read_file(const std::filesystem::path& path);

// Every entry under `dir`, by its path relative to it: a regular file's
// contents, else its kind (a link is not followed, a device or a pipe is not
// opened), so that two snapshots show whether anything was made or changed.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// The text of the run_stop that `body` ends with, checking its exit status;
// "no stop" when it ends normally.
std::string stop_text(const std::function<void()>& body, int status = 1);

// `lines` (line 1 first) with edits applied: line number -> new text, which
// may lie past the end; the text "<cut>" ends the file before that line.
std::vector<std::string> edited_lines(std::vector<std::string> lines, const std::map<int, std::string>& edits);

}  // namespace hapshare::testing
