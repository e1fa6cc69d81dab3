#pragma once
// Arrays addressed with inclusive index ranges given at creation (every caller
// uses 1 as the lower bound). They own their memory (RAII), are movable and not
// copyable, and are zero-filled when made, so nothing ever reads garbage.
//
// Storage: a vector is one block; a matrix is one block of rows at a fixed
// stride; a ragged matrix is a table of row offsets plus one block; a 3-D
// tensor is one block in row-major order. A block that cannot be had ends the
// run through run_error with the message of its shape.
//
// Builds with HAPSHARE_BOUNDS_CHECK (the sanitizer build) check every index.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace hapshare {

namespace detail {
// calloc with overflow checks, counted in the run's memory ledger
// (memory_budget.h): a request that would take what the run holds beyond its
// budget fails here, cleanly, instead of being granted by overcommit and
// killing the process later. Every block is given back through
// release_block.
void* allocate_block(std::size_t count, std::size_t element_size, const char* failure_message);
void release_block(void* block, std::size_t bytes);
[[noreturn]] void index_out_of_range(long index, long lo, long hi);
struct free_deleter {
    std::size_t bytes = 0;
    void operator()(void* p) const { release_block(p, bytes); }
};
template <class T>
using block_ptr = std::unique_ptr<T, free_deleter>;
template <class T>
block_ptr<T> make_block(std::size_t count, const char* failure_message) {
    return block_ptr<T>(static_cast<T*>(allocate_block(count, sizeof(T), failure_message)),
                        free_deleter{count * sizeof(T)});
}
inline void check_index([[maybe_unused]] long i, [[maybe_unused]] long lo, [[maybe_unused]] long hi) {
#ifdef HAPSHARE_BOUNDS_CHECK
    if (i < lo || i > hi) index_out_of_range(i, lo, hi);
#endif
}
// Number of elements of the inclusive range lo..hi; an empty range (hi = lo-1)
// gives 0. A range below that is a caller's fault and fails like an allocation.
std::size_t range_size(int lo, int hi, const char* failure_message);
}  // namespace detail

// Asks the system for the whole pages of [start, start + bytes) now, in one
// call, rather than one page fault at a time at their first write: a stage
// about to write every element of a fresh block on one thread saves much of
// the faults' cost. (Threads writing a block side by side fault its pages
// side by side, which the one call would hold up.) Nothing changes where the
// system cannot (a kernel before Linux 5.14); the contents stay as they are.
void prefault_pages(void* start, std::size_t bytes);

// A non-owning window on elements lo..hi of some array.
template <class T>
struct ranged_view {
    T* first = nullptr;  // address of element `lo`
    int lo = 1;
    int hi = 0;

    ranged_view() = default;
    ranged_view(T* first_element, int lower, int upper) : first(first_element), lo(lower), hi(upper) {}
    template <class U>
        requires std::is_same_v<const U, T>
    ranged_view(ranged_view<U> other) : first(other.first), lo(other.lo), hi(other.hi) {}

    T& operator[](int i) const {
        detail::check_index(i, lo, hi);
        return first[i - lo];
    }
    T* data() const { return first; }
    int size() const { return hi - lo + 1; }
};

template <class T>
class index_vector {
public:
    index_vector() = default;
    index_vector(int nl, int nh)
        : block_(detail::make_block<T>(detail::range_size(nl, nh, message), message)),
          lo_(nl),
          hi_(nh) {}

    T& operator[](int i) {
        detail::check_index(i, lo_, hi_);
        return block_.get()[i - lo_];
    }
    const T& operator[](int i) const {
        detail::check_index(i, lo_, hi_);
        return block_.get()[i - lo_];
    }
    int lo() const { return lo_; }
    int hi() const { return hi_; }
    int size() const { return hi_ - lo_ + 1; }
    T* data() { return block_.get(); }
    const T* data() const { return block_.get(); }
    ranged_view<T> view() { return {block_.get(), lo_, hi_}; }
    ranged_view<const T> view() const { return {block_.get(), lo_, hi_}; }
    operator ranged_view<T>() { return view(); }
    operator ranged_view<const T>() const { return view(); }

private:
    static constexpr const char* message = "allocation failure in dvector()";
    detail::block_ptr<T> block_;
    int lo_ = 1;
    int hi_ = 0;
};

template <class T>
class index_matrix {
public:
    index_matrix() = default;
    index_matrix(int nrl, int nrh, int ncl, int nch)
        : rows_(detail::range_size(nrl, nrh, "allocation failure 1 in matrix()")),
          columns_(detail::range_size(ncl, nch, "allocation failure 2 in matrix()")),
          block_(detail::make_block<T>(checked_product(), "allocation failure 2 in matrix()")),
          nrl_(nrl), nrh_(nrh), ncl_(ncl), nch_(nch) {}

    ranged_view<T> operator[](int i) {
        detail::check_index(i, nrl_, nrh_);
        return {row_data(i), ncl_, nch_};
    }
    ranged_view<const T> operator[](int i) const {
        detail::check_index(i, nrl_, nrh_);
        return {row_data(i), ncl_, nch_};
    }
    // Address of element [i][ncl]; the row's elements follow contiguously.
    T* row_data(int i) { return block_.get() + static_cast<std::size_t>(i - nrl_) * columns_; }
    const T* row_data(int i) const { return block_.get() + static_cast<std::size_t>(i - nrl_) * columns_; }
    int row_lo() const { return nrl_; }
    int row_hi() const { return nrh_; }
    int column_lo() const { return ncl_; }
    int column_hi() const { return nch_; }

private:
    std::size_t checked_product() const {
        if (columns_ != 0 && rows_ > static_cast<std::size_t>(-1) / columns_ / sizeof(T))
            detail::allocate_block(static_cast<std::size_t>(-1), 1, "allocation failure 2 in matrix()");
        return rows_ * columns_;
    }
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
    detail::block_ptr<T> block_;
    int nrl_ = 1, nrh_ = 0, ncl_ = 1, nch_ = 0;
};

using dvector = index_vector<double>;
using int_vector = index_vector<int>;
using matrix = index_matrix<double>;
using int_matrix = index_matrix<int>;

// Rows nrl..nrh; row nrl+k-1 has len[k] elements indexed 1..len[k].
class ragged_int_matrix {
public:
    ragged_int_matrix() = default;
    ragged_int_matrix(int nrl, int nrh, ranged_view<const int> len);

    ranged_view<int> operator[](int i) {
        detail::check_index(i, nrl_, nrh_);
        const std::size_t k = static_cast<std::size_t>(i - nrl_);
        return {block_.get() + offset_.get()[k], 1, static_cast<int>(offset_.get()[k + 1] - offset_.get()[k])};
    }
    ranged_view<const int> operator[](int i) const {
        detail::check_index(i, nrl_, nrh_);
        const std::size_t k = static_cast<std::size_t>(i - nrl_);
        return {block_.get() + offset_.get()[k], 1, static_cast<int>(offset_.get()[k + 1] - offset_.get()[k])};
    }
    int row_length(int i) const { return (*this)[i].hi; }

private:
    detail::block_ptr<std::size_t> offset_;  // rows + 1 entries
    detail::block_ptr<int> block_;
    int nrl_ = 1, nrh_ = 0;
};

// Integer 3-D array t[nrl..nrh][ncl..nch][ndl..ndh], one contiguous block.
class d3tensor {
public:
    class plane {
    public:
        plane(int* first, std::size_t depth, int ncl, int nch, int ndl, int ndh)
            : first_(first), depth_(depth), ncl_(ncl), nch_(nch), ndl_(ndl), ndh_(ndh) {}
        ranged_view<int> operator[](int j) const {
            detail::check_index(j, ncl_, nch_);
            return {first_ + static_cast<std::size_t>(j - ncl_) * depth_, ndl_, ndh_};
        }

    private:
        int* first_;
        std::size_t depth_;
        int ncl_, nch_, ndl_, ndh_;
    };
    class const_plane {
    public:
        const_plane(const int* first, std::size_t depth, int ncl, int nch, int ndl, int ndh)
            : first_(first), depth_(depth), ncl_(ncl), nch_(nch), ndl_(ndl), ndh_(ndh) {}
        ranged_view<const int> operator[](int j) const {
            detail::check_index(j, ncl_, nch_);
            return {first_ + static_cast<std::size_t>(j - ncl_) * depth_, ndl_, ndh_};
        }

    private:
        const int* first_;
        std::size_t depth_;
        int ncl_, nch_, ndl_, ndh_;
    };

    d3tensor() = default;
    d3tensor(int nrl, int nrh, int ncl, int nch, int ndl, int ndh);

    plane operator[](int i) {
        detail::check_index(i, nrl_, nrh_);
        return {block_.get() + static_cast<std::size_t>(i - nrl_) * columns_ * depth_, depth_, ncl_, nch_, ndl_,
                ndh_};
    }
    const_plane operator[](int i) const {
        detail::check_index(i, nrl_, nrh_);
        return {block_.get() + static_cast<std::size_t>(i - nrl_) * columns_ * depth_, depth_, ncl_, nch_, ndl_,
                ndh_};
    }
    int* data() { return block_.get(); }
    const int* data() const { return block_.get(); }

private:
    std::size_t columns_ = 0, depth_ = 0;
    detail::block_ptr<int> block_;
    int nrl_ = 1, nrh_ = 0, ncl_ = 1, nch_ = 0, ndl_ = 1, ndh_ = 0;
};

}  // namespace hapshare
