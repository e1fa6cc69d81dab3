/*
 * Cuts a chromosome's markers into windows, orders chromosomes and builds the windows' directory
 * names. The functions share no state and don't check their arguments, so callers must keep to the
 * ranges the header gives. The width from window_number_digits goes to window_directory_name as
 * its `digits`.
 */
#include "scan_driver/window_layout.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace hapshare::scan {

std::vector<window_span> lay_out_windows(int marker_count, int size, int step) {
    if (size == 0) return {{0, marker_count}};
    std::vector<window_span> windows;
    int first = 0;
    for (; first + size <= marker_count; first += step) windows.push_back({first, size});
    // With 11 markers, size 4 and step 3 the loop gives starts 0, 3 and 6, the last ending at 10,
    // so a window is added at 11 - 4 = 7; with 10 markers none is.
    if (windows.empty() || windows.back().first + size < marker_count) windows.push_back({marker_count - size, size});
    return windows;
}

namespace {

std::string sort_key(const std::string& name) {
    // A bare "chr" keeps its name, so the key is empty only for an empty name.
    if (name.size() > 3 && (name[0] == 'c' || name[0] == 'C') && (name[1] == 'h' || name[1] == 'H') &&
        (name[2] == 'r' || name[2] == 'R'))
        return name.substr(3);
    return name;
}

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a key of digits, compared without overflow: leading zeros
// dropped, then the shorter is smaller.
std::string number_key(const std::string& digits) {
    const std::size_t nonzero = digits.find_first_not_of('0');
    return nonzero == std::string::npos ? "0" : digits.substr(nonzero);
}

}  // namespace

bool chromosome_before(const std::string& a, const std::string& b) {
    const std::string ka = sort_key(a), kb = sort_key(b);
    const bool na = all_digits(ka), nb = all_digits(kb);
    if (na != nb) return na;
    if (na) {
        const std::string xa = number_key(ka), xb = number_key(kb);
        if (xa.size() != xb.size()) return xa.size() < xb.size();
        if (xa != xb) return xa < xb;
    }
    // Equal numbers end here too: "01" comes before "1" and "1" before "chr1", so two different
    // names never tie.
    return std::tie(ka, a) < std::tie(kb, b);
}

std::string window_directory_name(const std::string& chromosome, int number, int digits) {
    std::string name;
    for (std::size_t i = 0; i < chromosome.size(); ++i) {
        const auto c = static_cast<unsigned char>(chromosome[i]);
        // '%' is itself escaped, so "a%20" becomes "a%2520" and can't clash with the name written
        // for "a" and a space.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '+' || c == '-' || (c == '.' && i > 0);
        if (plain) {
            name.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "-%0*d", digits, number);
    return name + text;
}

int window_number_digits(int window_count) {
    int digits = 1;
    for (int n = window_count; n >= 10; n /= 10) ++digits;
    return std::max(4, digits);
}

}  // namespace hapshare::scan
