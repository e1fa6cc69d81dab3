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
    explicit output_file(std::string path);
    ~output_file();  // removes the temporary file unless committed
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    std::FILE* stream() { return file_; }
    // Flushes, checks every write, and renames the temporary file into place.
    void commit();

private:
    std::string path_;
    std::string temporary_path_;
    std::FILE* file_ = nullptr;
};

// Writes `text` as the whole of `path`, replacing what was there only once
// all of it is written.
void write_file(const std::string& path, const std::string& text);

// Rewrites `path` as its current contents followed by `text`, through a
// temporary file, so a failure leaves the file as it was.
void append_to_file(const std::string& path, const std::string& text);

}  // namespace hapshare
