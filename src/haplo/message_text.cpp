/*
 * Measures the formatted length first, then writes into a string of exactly that size.
 */
#include "haplo/message_text.h"

#include <cstdarg>
#include <cstdio>

namespace hapshare {

std::string message_text(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The measuring pass uses up `args`; the writing pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    // For "abc" the limit is 4, counting the terminating null.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// No newline is added.
void print_message(std::FILE* console, const std::string& text) { std::fputs(text.c_str(), console); }

}  // namespace hapshare
