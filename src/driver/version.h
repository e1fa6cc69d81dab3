#pragma once
// The project's version, set once in CMakeLists.txt (project VERSION); every
// program prints it for --version.
namespace hapshare {

inline constexpr const char* program_version = HAPSHARE_VERSION;

}  // namespace hapshare
