/*
 * Turns the HAPSHARE_VERSION macro into the programs' version text; compilation stops when it is
 * undefined.
 */
#include "io/version.h"

#ifndef HAPSHARE_VERSION
#error "the build defines HAPSHARE_VERSION, the project's version"
#endif

namespace hapshare {

const char* program_version() { return HAPSHARE_VERSION; }

std::string version_line(const std::string& program) { return program + " " + program_version(); }

}  // namespace hapshare
