#include "numeric/sorting.h"

#include <cstdio>
#include <utility>

namespace hapshare {

namespace {

constexpr int insertion_limit = 7;
// The pending-range stack is reported as too small beyond 50 entries, as the
// program always has; it is sized so that deeper stacks (which would need
// vectors of tens of millions of elements) still sort correctly instead of
// overrunning.
constexpr int reported_stack_limit = 50;
constexpr int stack_capacity = 128;  // > 2 * log2(2^31) + 2

// Sorts the elements e[1..n] by key(e[.]). `Key` maps an element to its key.
template <class Element, class Key>
void quicksort(ranged_view<Element> e, int n, Key key) {
    int stack[stack_capacity + 1];
    int depth = 0;
    int l = 1;
    int ir = n;
    for (;;) {
        if (ir - l < insertion_limit) {
            for (int j = l + 1; j <= ir; ++j) {
                Element a = e[j];
                const auto ka = key(a);
                int i = j - 1;
                for (; i >= l; --i) {
                    if (!(key(e[i]) > ka)) break;
                    e[i + 1] = e[i];
                }
                e[i + 1] = a;
            }
            if (depth == 0) break;
            ir = stack[depth--];
            l = stack[depth--];
        } else {
            const int k = (l + ir) >> 1;
            std::swap(e[k], e[l + 1]);
            if (key(e[l]) > key(e[ir])) std::swap(e[l], e[ir]);
            if (key(e[l + 1]) > key(e[ir])) std::swap(e[l + 1], e[ir]);
            if (key(e[l]) > key(e[l + 1])) std::swap(e[l], e[l + 1]);
            int i = l + 1;
            int j = ir;
            const Element a = e[l + 1];
            const auto ka = key(a);
            for (;;) {
                do ++i; while (key(e[i]) < ka);
                do --j; while (key(e[j]) > ka);
                if (j < i) break;
                std::swap(e[i], e[j]);
            }
            e[l + 1] = e[j];
            e[j] = a;
            depth += 2;
            if (depth > reported_stack_limit) std::printf("NSTACK too small in Quicksort\n");
            if (ir - i + 1 >= j - l) {
                stack[depth] = ir;
                stack[depth - 1] = i;
                ir = j - 1;
            } else {
                stack[depth] = j - 1;
                stack[depth - 1] = l;
                l = i;
            }
        }
    }
}

template <class T>
void index_by_key(ranged_view<const T> a, ranged_view<int> indx, int n) {
    for (int j = 1; j <= n; ++j) indx[j] = j;
    quicksort(indx, n, [a](int entry) { return a[entry]; });
}

}  // namespace

void sort_ints(ranged_view<int> a, int n) {
    quicksort(a, n, [](int value) { return value; });
}

void index_reals(ranged_view<const double> a, ranged_view<int> indx, int n) { index_by_key(a, indx, n); }

void index_ints(ranged_view<const int> a, ranged_view<int> indx, int n) { index_by_key(a, indx, n); }

}  // namespace hapshare
