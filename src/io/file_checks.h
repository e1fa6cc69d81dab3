#pragma once
// What kind of file a name is, and whether two names are the same file, for
// the checks every program makes before it reads or writes: inputs and
// outputs must be regular files (a device, a pipe or a socket is read without
// end or replaced by a file), and no output may be one of the inputs.
#include <string>

namespace hapshare {

// Whether two paths denote the same file: the same inode when both exist,
// else the same normalised absolute path.
bool same_file(const std::string& a, const std::string& b);

// "a directory", "a character device", "a block device", "a named pipe
// (FIFO)", "a socket", "a symbolic link", "a file of unknown type", from a
// stat mode.
std::string file_kind_text(unsigned mode);

// When `path` exists and is not a regular file (nor a symbolic link to one):
// its kind as file_kind_text gives it, "a symbolic link to a character
// device" for a link to one, "a symbolic link to a missing file" for a
// dangling one. Empty when it is regular or does not exist.
std::string irregular_kind(const std::string& path);

// Ends the run (status 1) with "can't read the file <shown>: it is <kind>,
// not a regular file" when `path` exists and is not a regular file (nor a
// link to one).
void check_regular_input(const std::string& path, const std::string& shown);

}  // namespace hapshare
