#pragma once
// Wording helpers for the closing report.
#include <string>
#include <vector>

namespace hapshare::prepare {

// "1 marker", "3 markers".
std::string count_of(std::size_t n, const std::string& one, const std::string& many);

// The names joined by ", ", the first ten of them and then "and N more".
std::string name_list(const std::vector<std::string>& names);

}  // namespace hapshare::prepare
