#pragma once
// printf-style text for the reconstruction's console messages, which must
// match their formats character for character.
#include <cstdio>
#include <string>

namespace hapshare {

std::string message_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints `text` on the run's console (the run goes on).
void print_message(std::FILE* console, const std::string& text);

}  // namespace hapshare
