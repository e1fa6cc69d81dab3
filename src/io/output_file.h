#pragma once
// Output files that are never left half-written: the text goes to a temporary
// file beside the target, which replaces the target only once everything was
// written and flushed. Any failure (no such directory, no permission, a full
// disk, a directory in the way) ends the run with one line naming the file.
#include <cstdio>
#include <string>

namespace hapshare {

class output_file {
public:
    // `shown` names the file in messages (the name as the user wrote it);
    // empty means `path` itself.
    explicit output_file(std::string path, std::string shown = {});
    ~output_file();  // removes the temporary file unless committed
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::FILE* stream() { return file_; }
    // Flushes, checks every write, and renames the temporary file into place.
    void commit() {
        finish();
        publish();
    }
    // The two halves of commit, for a run that commits several files
    // together: finish every one (where a full disk shows), then publish them.
    void finish();
    void publish();

private:
    std::string path_;
    std::string shown_;
    std::string temporary_path_;
    std::FILE* file_ = nullptr;
};

// Writes `text` as the whole of `path`, replacing what was there only once
// all of it is written.
void write_file(const std::string& path, const std::string& text);

// Whether the directory entry `entry` is the temporary file an output_file
// for the file `name` (in the same directory) writes first: what a stopped
// run may leave behind.
bool is_temporary_of(const std::string& entry, const std::string& name);

// "can't write the file <shown>: <reason>", status 1.
[[noreturn]] void cannot_write(const std::string& shown, int error);

}  // namespace hapshare
