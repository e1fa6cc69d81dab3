/*
 * Turns counts and lists of names into the short phrases that reports and messages are put
 * together from.
 */
#include "prepare/report_text.h"

namespace hapshare::prepare {

std::string count_of(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string name_list(const std::vector<std::string>& names) {
    constexpr std::size_t shown = 10;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += (i > 0 ? ", " : "") + names[i];
    // Twelve names give the first ten and then "and 2 more"; exactly ten names get no such ending.
    if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

}  // namespace hapshare::prepare
