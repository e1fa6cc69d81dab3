/*
 * Both overloads print into a growing memory stream and return its bytes; the second catches the
 * writer's exception inside the callback, so the first sees a normal return and keeps the partial
 * text.
 */
#include "io/memory_text.h"

#include <cstdlib>
#include <new>

namespace hapshare {

std::string printed_text(const std::function<void(std::FILE*)>& print) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) throw std::bad_alloc();
    try {
        print(stream);
    } catch (...) {
        std::fclose(stream);
        std::free(buffer);
        throw;
    }
    // buffer and size are only settled by a flush or close, so the text is copied after fclose.
    const bool failed = std::fclose(stream) != 0;
    std::string text = failed || buffer == nullptr ? std::string() : std::string(buffer, size);
    std::free(buffer);
    if (failed) throw std::bad_alloc();  // the stream could not grow
    return text;
}

std::string printed_text(const std::function<void(std::FILE*)>& print, std::exception_ptr& failure) {
    failure = nullptr;
    return printed_text([&](std::FILE* stream) {
        try {
            print(stream);
        } catch (...) {
            failure = std::current_exception();
        }
    });
}

}  // namespace hapshare
