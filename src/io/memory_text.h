#pragma once
// Text that stdio-style writers print, collected in memory: the report
// writers print to a FILE*, and the run keeps their text until it commits its
// outputs together.
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace hapshare {

// Runs `print` on a stream whose bytes are returned.
std::string printed_text(const std::function<void(std::FILE*)>& print);

// The same, but when `print` throws, the text printed until then is returned
// and the exception is left in `failure`.
std::string printed_text(const std::function<void(std::FILE*)>& print, std::exception_ptr& failure);

}  // namespace hapshare
