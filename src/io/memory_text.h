#pragma once
// Text that stdio-style writers print, collected in memory: the report
// writers print to a FILE*, and the run keeps their text until it commits its
// outputs together.
#include <cstdio>
#include <functional>
#include <string>

namespace hapshare {

// Runs `print` on a stream whose bytes are returned.
std::string printed_text(const std::function<void(std::FILE*)>& print);

}  // namespace hapshare
