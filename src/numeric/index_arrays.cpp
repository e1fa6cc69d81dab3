/*
 * Allocates and frees the zeroed blocks behind the index-range arrays, and lays out the ragged
 * matrix and the 3-D tensor inside them. Each block's bytes are claimed from the memory ledger
 * before calloc and handed back on release, so claims and releases must match. Sizes are checked
 * before they are multiplied, and a failure goes to run_error with the caller's message.
 */
#include "numeric/index_arrays.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "numeric/memory_budget.h"
#include "numeric/run_stop.h"

namespace hapshare::detail {

void* allocate_block(std::size_t count, std::size_t element_size, const char* failure_message) {
    // An empty block is null and claims nothing, which release_block mirrors by ignoring null.
    if (count == 0) return nullptr;
    if (count > std::numeric_limits<std::size_t>::max() / element_size) run_error(failure_message);
    const std::size_t bytes = count * element_size;
    if (!try_claim_memory(bytes)) run_error(failure_message);
    void* block = std::calloc(count, element_size);
    if (block == nullptr) {
        // The claim was already made, so it is undone before the failure is reported.
        release_memory(bytes);
        run_error(failure_message);
    }
    return block;
}

void release_block(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    std::free(block);
    release_memory(bytes);
}

std::size_t range_size(int lo, int hi, const char* failure_message) {
    // Widened first, so that extreme bounds cannot overflow int: 1..0 gives 0, while 1..-1 gives
    // -1 and fails.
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

void prefault_pages(void* start, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const long size = sysconf(_SC_PAGESIZE);
    if (start == nullptr || size <= 0) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(size);
    // Whole pages only: those at the block's ends may hold other blocks.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    // Start rounds up and end rounds down: with 4096-byte pages, 10000 bytes from address 5000
    // cover only 8192..12288, one page.
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)start, (void)bytes;
#endif
}

// Row lengths become running offsets: lengths 2, 0, 3 give 0, 2, 2, 5. The extra last entry lets
// every row, the last included, take its length as the difference of two neighbours.
ragged_int_matrix::ragged_int_matrix(int nrl, int nrh, ranged_view<const int> len) : nrl_(nrl), nrh_(nrh) {
    const std::size_t rows = detail::range_size(nrl, nrh, "allocation failure 1 in matrix()");
    offset_ = detail::make_block<std::size_t>(rows + 1, "allocation failure 1 in matrix()");
    std::size_t total = 0;
    for (std::size_t k = 0; k < rows; ++k) {
        offset_.get()[k] = total;
        // len is read from index 1 whatever nrl is.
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
    // Dividing the maximum tests the product without forming it; the zero check avoids dividing by
    // zero.
    if (columns_ != 0 && rows > max / columns_) run_error("allocation failure 2 in d3tensor()");
    const std::size_t handles = rows * columns_;
    if (depth_ != 0 && handles > max / depth_ / sizeof(int)) run_error("allocation failure 3 in d3tensor()");
    block_ = detail::make_block<int>(handles * depth_, "allocation failure 3 in d3tensor()");
}

}  // namespace hapshare
