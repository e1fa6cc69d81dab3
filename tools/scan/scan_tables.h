#pragma once
// The scan's two tables, tab-separated with one header line and one kind of
// row per file, so that pandas, R and awk read them without cleaning:
//
// markers.tsv: one row per marker of every window that ran, window by window
// in marker order (a marker in two overlapping windows has a row in each):
//   chromosome snp position window marker statistic p_upper p_lower p_two_sided
// windows.tsv: one row per window, failed ones included:
//   chromosome window first_snp last_snp first_position last_position markers
//   families haplotypes p_upper p_lower p_two_sided p_scan_upper
//   p_scan_two_sided status
//
// Positions are base pairs; `marker` counts from 1 within the window. The
// statistic is printed "%.17g" (it reads back as the same double) and the
// p-values "%f", as the window's results table prints them. The window's
// p_upper, p_lower and p_two_sided are its overall values (from the maximum
// and the minimum over its markers); p_scan_upper and p_scan_two_sided are
// the scan-wide values (scan_pvalues.h). `status` is "ok" for a window that
// ran; a window that failed has "failed: " and the reason, empty haplotypes
// and p-value fields, and no rows in markers.tsv.
#include <string>
#include <string_view>
#include <vector>

namespace hapshare::scan {

inline constexpr std::string_view markers_table_header =
    "chromosome\tsnp\tposition\twindow\tmarker\tstatistic\tp_upper\tp_lower\tp_two_sided";
inline constexpr std::string_view windows_table_header =
    "chromosome\twindow\tfirst_snp\tlast_snp\tfirst_position\tlast_position\tmarkers\tfamilies\thaplotypes\t"
    "p_upper\tp_lower\tp_two_sided\tp_scan_upper\tp_scan_two_sided\tstatus";
inline constexpr std::string_view window_ran = "ok";

struct marker_row {
    std::string chromosome;
    std::string snp;
    long long position = 0;
    int window = 0;  // the window's number, as windows.tsv gives it
    int marker = 0;  // 1-based within the window
    double statistic = 0;
    double p_upper = 0, p_lower = 0, p_two_sided = 0;
};

struct window_row {
    std::string chromosome;
    int window = 0;
    std::string first_snp, last_snp;
    long long first_position = 0, last_position = 0;
    int markers = 0;
    int families = 0;
    // Only for a window that ran; a failed window writes them empty.
    int haplotypes = 0;
    double p_upper = 0, p_lower = 0, p_two_sided = 0;
    double p_scan_upper = 0, p_scan_two_sided = 0;
    std::string status = std::string(window_ran);  // or failure_status(reason)

    bool ran() const { return status == window_ran; }
};

// "failed: " and the reason on one line: a trailing line break dropped, tabs
// and other line breaks made blanks, so the status stays one field.
std::string failure_status(std::string_view reason);

// The tables' text. A chromosome, SNP id or status that is empty or holds a
// tab or line break would break the table's shape, and ends the run (status
// 1) naming the row.
std::string markers_table_text(const std::vector<marker_row>& rows);
std::string windows_table_text(const std::vector<window_row>& rows);

// Written through a temporary file (output_file).
void write_markers_table(const std::string& path, const std::vector<marker_row>& rows);
void write_windows_table(const std::string& path, const std::vector<window_row>& rows);

// Parse `text` as the contents of `path`; a fault ends the run with one line
// naming the file and line.
std::vector<marker_row> parse_markers_table(const std::string& path, const std::string& text);
std::vector<window_row> parse_windows_table(const std::string& path, const std::string& text);

struct scan_tables {
    std::string markers_path, windows_path;
    std::vector<window_row> windows;
    std::vector<marker_row> markers;
};

// Both tables of a scan directory, DIR/markers.tsv and DIR/windows.tsv, read
// and checked to belong together: windows named once each; the rows of every
// window that ran, and of no other, in markers.tsv, together and numbered 1
// to its marker count, from its first SNP and position to its last.
scan_tables read_scan_tables(const std::string& directory);
// The checks alone, for tables already parsed.
void check_tables_agree(const scan_tables& tables);

}  // namespace hapshare::scan
