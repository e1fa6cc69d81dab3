#pragma once
// The project's version, one string for every program. It is set once, as
// the project's VERSION in the top CMakeLists.txt.
#include <string>

namespace hapshare {

const char* program_version();

// "<program> <version>", the line every program prints for --version.
std::string version_line(const std::string& program);

}  // namespace hapshare
