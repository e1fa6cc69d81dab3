#pragma once
// Output files that are never left half-written: the text goes to a temporary
// file beside the target, which replaces the target only once everything was
// written and flushed. Any failure (no such directory, no permission, a full
// disk, a directory in the way) ends the run with one line naming the file.
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace hapshare {

class output_file {
public:
    // `shown` names the file in messages (the name as the user wrote it);
    // empty means `path` itself. A durable file is flushed to the disk
    // (fsync) before it replaces the target, so that it survives a power
    // failure too; a scratch file that is soon removed need not be.
    explicit output_file(std::string path, std::string shown = {}, bool durable = true);
    ~output_file();  // removes the temporary file unless committed
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::FILE* stream() { return file_; }
    // Writes `text`; a write that fails (a full disk) is reported by finish
    // with its own reason.
    void write(std::string_view text);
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
    int write_error_ = 0;  // errno of the first write that failed
    bool durable_ = true;
};

// Writes `text` as the whole of `path`, replacing what was there only once
// all of it is written. `durable`: see output_file.
void write_file(const std::string& path, const std::string& text, bool durable = true);

// Whether the directory entry `entry` is the temporary file an output_file
// for the file `name` (in the same directory) writes first: what a stopped
// run may leave behind.
bool is_temporary_of(const std::string& entry, const std::string& name);

// The process's umask (read once, the first time), for files and directories
// that are made private first and given the usual permissions after.
mode_t process_umask();

// "can't write the file <shown>: <reason>", status 1.
[[noreturn]] void cannot_write(const std::string& shown, int error);

}  // namespace hapshare
