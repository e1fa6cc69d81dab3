#pragma once
// Where a scan's windows lie: runs of consecutive markers of one chromosome,
// never crossing into the next, the chromosomes in a fixed order, and each
// window's name (its directory under windows/).
#include <string>
#include <vector>

namespace hapshare::scan {

// Markers first .. first + count - 1 of a chromosome (0-based, in position
// order).
struct window_span {
    int first = 0;
    int count = 0;
    bool operator==(const window_span&) const = default;
};

// Windows of `size` markers whose starts lie `step` markers apart, from the
// first marker on, while they fit; when the last of them ends before the last
// marker, one more window of `size` markers ends there (so it overlaps the one
// before it by more than the others do). size 0 gives one window of every
// marker. Needs 1 <= step <= size <= marker_count, or size 0 and
// marker_count >= 1.
std::vector<window_span> lay_out_windows(int marker_count, int size, int step);

// Whether chromosome a comes before b in a scan: names of digits alone (after
// an optional "chr", any case) by their number, before all others; then the
// others in byte order of that key; equal keys by the whole name.
bool chromosome_before(const std::string& a, const std::string& b);

// The window's directory name: the chromosome, then "-" and the window's
// number with leading zeros to `digits` places (20-0001). Bytes of the
// chromosome name other than letters, digits, '_', '+', '-' and a '.' that
// does not lead are written %XX, so the name is safe in any file system and
// no two windows share one.
std::string window_directory_name(const std::string& chromosome, int number, int digits);

// The digits window_directory_name pads numbers to for a chromosome of
// `window_count` windows: 4, or more when it has 10,000 or more windows.
int window_number_digits(int window_count);

}  // namespace hapshare::scan
