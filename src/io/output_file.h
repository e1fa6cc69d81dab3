#pragma once
// Output files that are never left half-written: the text goes to an unnamed
// file in the target's directory (O_TMPFILE), which takes the target's name
// only once everything was written and flushed to disk, by a link to a
// fresh name and a rename over the target. Until then nothing of it is
// visible, and a process that dies, however it dies, leaves nothing behind.
// On a file system without unnamed files a named temporary file beside the
// target does the same, removed on every failure and on the signals of
// signal_cleanup.h.
//
// The target must be a regular file when it exists: a device, a pipe, a
// socket or a directory in its place ends the run, naming it and its kind
// (replacing /dev/null by a file would break the system). A symbolic link to
// a regular file is written through: the file it points to is replaced and
// the link stays. Any other failure (no such directory, no permission, a full
// disk, a file-size limit) ends the run with one line naming the file and the
// reason.
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/signal_cleanup.h"

namespace hapshare {

class output_file {
public:
    // `shown` names the file in messages (the name as the user wrote it);
    // empty means `path` itself. A durable file reaches the disk (fsync of
    // the file and of its directory) as it takes its place, so that it
    // survives a power failure too; a scratch file, soon removed, need not.
    explicit output_file(std::string path, std::string shown = {}, bool durable = true);
    ~output_file();  // drops the text unless committed
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::FILE* stream() { return file_; }
    // Flushes, checks every write, and puts the file in place.
    void commit() {
        finish();
        publish();
    }
    // The two halves of commit, for a run that commits several files
    // together: finish every one (where a full disk shows), then publish them.
    void finish();
    void publish();
    // finish for several files at once: what finishing them one after the
    // other does, and the same failure (the first file's in order), but
    // their flushes to the disk run side by side, where a journalling file
    // system commits them together. `meanwhile`, when given, runs on the
    // caller while the disk is awaited (work that does not touch the files).
    static void finish_all(const std::vector<output_file*>& files, const std::function<void()>& meanwhile = {});
    // publish's steps, for a run that puts several files in place together
    // (under signals_held): stage every one (the finished file gets a name
    // beside the target), then place them (each renamed over its target,
    // nothing else between), then sync the directories.
    void stage();
    void place();

private:
    std::string path_;            // where the file goes: the target, or the file a link to it names
    std::string shown_;
    std::string temporary_path_;  // the named temporary file, when the file system has no unnamed ones
    std::string staged_path_;     // the unnamed file's name once staged
    static ssize_t write_through(void* cookie, const char* data, std::size_t size);
    void close_stream();
    int flush_error();         // errno of a failed write or flush, else 0
    int sync_error();          // errno of a failed fsync (a durable file), else 0
    void close_named();        // the named temporary file's close, once complete

    std::FILE* file_ = nullptr;   // writes to descriptor_ through write_through
    int descriptor_ = -1;         // open until published: an unnamed file lives as long as it is open
    int write_error_ = 0;         // errno of the first write that failed
    bool durable_ = true;
    removal_on_signal temporary_mark_;
};

// Writes `text` as the whole of `path`, replacing what was there only once
// all of it is written. `durable`: see output_file.
void write_file(const std::string& path, const std::string& text, bool durable = true);

struct file_text {
    std::string path;
    std::string text;
};

// Writes several files as one: every target is checked and opened before
// any is written, every one is finished before any is put in place, and
// they are put in place together (a signal then waits until all are). A
// failure leaves every earlier file as it was.
void write_files_together(const std::vector<file_text>& files);

// Makes the names in `path`'s directory durable (fsync of the directory).
void sync_directory_of(const std::string& path);
// The same for every directory that holds one of `paths`, each synced once.
void sync_directories_of(const std::vector<std::string>& paths);

// Files written one after another and put in place together: each added
// file is checked and opened at once (its text may then be written and
// dropped before the next is made, so that one large text at a time is
// held), and commit finishes every one before any takes its place. A group
// not committed leaves every earlier file as it was, and removes the
// directories it made.
class output_group {
public:
    // Files named as given; with a directory, names within it, which is made
    // (with its parents) when missing: "can't create the directory <dir>:
    // <reason>" when it cannot be.
    output_group() = default;
    // `durable`: see output_file.
    explicit output_group(const std::string& directory, bool durable = true);
    ~output_group();
    output_group(const output_group&) = delete;
    output_group& operator=(const output_group&) = delete;

    std::FILE* add(const std::string& name);
    std::FILE* stream(std::size_t i) { return outputs_[i]->stream(); }
    void commit();

private:
    std::string directory_;
    std::string made_;  // the outermost directory this group made
    std::vector<std::unique_ptr<output_file>> outputs_;
    std::vector<std::string> paths_;
    bool committed_ = false;
    bool durable_ = true;
};

// write_files_together for files named within `directory`, which is made
// (with its parents) when missing: "can't create the directory <directory>:
// <reason>" when it cannot be. A directory this call made is removed again
// when the files cannot be written, so that a failed run leaves nothing.
void write_files_in_directory(const std::string& directory, const std::vector<file_text>& files);

// Whether the directory entry `entry` is a name an output_file for the file
// `name` (in the same directory) gives its text before it takes its place:
// what a run stopped at that moment (or one on a file system without
// unnamed files) may leave behind.
bool is_temporary_of(const std::string& entry, const std::string& name);

// Makes every output_file use a named temporary file, as on a file system
// without unnamed files (for tests of that way).
void prefer_named_temporaries(bool named);

// The process's umask (read once, the first time), for files and directories
// that are made private first and given the usual permissions after.
mode_t process_umask();

// "can't write the file <shown>: <reason>", status 1.
[[noreturn]] void cannot_write(const std::string& shown, int error);

// `name` when it fits in one directory entry (255 bytes), else its start, a
// hash of the whole of it and its last `kept_ending` bytes, 255 bytes in all.
std::string name_that_fits(const std::string& name, std::size_t kept_ending);

// The path of a file that goes beside `path` for it (its temporary or lock
// file): "." + its name + `suffix` in the same directory, or, when that would
// pass the file system's 255 bytes, a shortened name with a hash of the
// whole one, so that every legal name has its side files.
std::string side_file_path(const std::string& path, const std::string& suffix);

}  // namespace hapshare
