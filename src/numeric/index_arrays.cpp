#include "numeric/index_arrays.h"

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "numeric/run_stop.h"

namespace hapshare::detail {

namespace {
std::size_t physical_memory_bytes() {
    static const std::size_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page_size = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::size_t>::max();
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
    }();
    return bytes;
}
}  // namespace

// Bytes held by live arrays; the program is single-threaded.
std::size_t live_bytes = 0;

void* allocate_block(std::size_t count, std::size_t element_size, const char* failure_message) {
    if (count == 0) return nullptr;
    if (count > std::numeric_limits<std::size_t>::max() / element_size) run_error(failure_message);
    const std::size_t bytes = count * element_size;
    if (bytes > physical_memory_bytes() - std::min(live_bytes, physical_memory_bytes())) run_error(failure_message);
    void* block = std::calloc(count, element_size);
    if (block == nullptr) run_error(failure_message);
    live_bytes += bytes;
    return block;
}

void release_block(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    std::free(block);
    live_bytes -= std::min(bytes, live_bytes);
}

std::size_t range_size(int lo, int hi, const char* failure_message) {
    const long long n = static_cast<long long>(hi) - lo + 1;
    if (n < 0) run_error(failure_message);
    return static_cast<std::size_t>(n);
}

void index_out_of_range(long index, long lo, long hi) {
    std::fprintf(stderr, "internal error: index %ld outside %ld..%ld\n", index, lo, hi);
    std::abort();
}

}  // namespace hapshare::detail

namespace hapshare {

ragged_int_matrix::ragged_int_matrix(int nrl, int nrh, ranged_view<const int> len) : nrl_(nrl), nrh_(nrh) {
    const std::size_t rows = detail::range_size(nrl, nrh, "allocation failure 1 in matrix()");
    offset_ = detail::make_block<std::size_t>(rows + 1, "allocation failure 1 in matrix()");
    std::size_t total = 0;
    for (std::size_t k = 0; k < rows; ++k) {
        offset_.get()[k] = total;
        const int length = len[static_cast<int>(k) + 1];
        if (length < 0) run_error("allocation failure 2 in matrix()");
        total += static_cast<std::size_t>(length);
    }
    offset_.get()[rows] = total;
    block_ = detail::make_block<int>(total, "allocation failure 2 in matrix()");
}

d3tensor::d3tensor(int nrl, int nrh, int ncl, int nch, int ndl, int ndh)
    : nrl_(nrl), nrh_(nrh), ncl_(ncl), nch_(nch), ndl_(ndl), ndh_(ndh) {
    const std::size_t rows = detail::range_size(nrl, nrh, "allocation failure in 1 in d3tensor()");
    columns_ = detail::range_size(ncl, nch, "allocation failure 2 in d3tensor()");
    depth_ = detail::range_size(ndl, ndh, "allocation failure 3 in d3tensor()");
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    if (columns_ != 0 && rows > max / columns_) run_error("allocation failure 2 in d3tensor()");
    const std::size_t handles = rows * columns_;
    if (depth_ != 0 && handles > max / depth_ / sizeof(int)) run_error("allocation failure 3 in d3tensor()");
    block_ = detail::make_block<int>(handles * depth_, "allocation failure 3 in d3tensor()");
}

}  // namespace hapshare
