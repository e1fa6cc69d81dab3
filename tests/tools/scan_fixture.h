#pragma once
// A small scan for the tests of its tables and charts: three windows, two of
// chromosome 20 (the second failed) and one of chromosome 21, with the rows
// of markers.tsv and the text both tables hold.
#include <string>
#include <vector>

#include "scan/scan_tables.h"

namespace hapshare::scan::testing {

// Three windows: two of chromosome 20 (the second failed) and one of 21.
inline std::vector<window_row> example_windows() {
    window_row a{"20", 1, "rs1", "rs3", 100, 300, 3, 50, 7, 0.012, 0.988, 0.024, 46.0 / 1001, 92.5 / 1001, "ok"};
    window_row b{"20", 2, "rs2", "rs4", 200, 400, 3, 50, 0, 0, 0, 0, 0, 0, ""};
    b.status = failure_status("family 3 has a typing error at marker 2\tof the window\n");
    window_row c{"21", 1, "rsA", "rsB", 5000, 6000, 2, 50, 4, 0.5, 0.5, 1, 1, 1, "ok"};
    return {a, b, c};
}

inline std::vector<marker_row> example_markers() {
    return {
        {"20", "rs1", 100, 1, 1, 0.125, 0.5, 0.5, 1},
        {"20", "rs2", 200, 1, 2, 0.61237243569579447, 0.0005, 0.9995, 0.001},
        {"20", "rs3", 300, 1, 3, -1.0 / 3, 0.9, 0.1, 0.2},
        {"21", "rsA", 5000, 1, 1, 0, 0.5, 0.5, 1},
        {"21", "rsB", 6000, 1, 2, -0.0, 0.5, 0.5, 1},
    };
}

inline const std::string example_windows_text =
    "chromosome\twindow\tfirst_snp\tlast_snp\tfirst_position\tlast_position\tmarkers\tfamilies\thaplotypes\t"
    "p_upper\tp_lower\tp_two_sided\tp_scan_upper\tp_scan_two_sided\tstatus\n"
    "20\t1\trs1\trs3\t100\t300\t3\t50\t7\t0.012000\t0.988000\t0.024000\t0.045954\t0.092408\tok\n"
    "20\t2\trs2\trs4\t200\t400\t3\t50\t\t\t\t\t\t\tfailed: family 3 has a typing error at marker 2 of the window\n"
    "21\t1\trsA\trsB\t5000\t6000\t2\t50\t4\t0.500000\t0.500000\t1.000000\t1.000000\t1.000000\tok\n";

inline const std::string example_markers_text =
    "chromosome\tsnp\tposition\twindow\tmarker\tstatistic\tp_upper\tp_lower\tp_two_sided\n"
    "20\trs1\t100\t1\t1\t0.125\t0.500000\t0.500000\t1.000000\n"
    "20\trs2\t200\t1\t2\t0.61237243569579447\t0.000500\t0.999500\t0.001000\n"
    "20\trs3\t300\t1\t3\t-0.33333333333333331\t0.900000\t0.100000\t0.200000\n"
    "21\trsA\t5000\t1\t1\t0\t0.500000\t0.500000\t1.000000\n"
    "21\trsB\t6000\t1\t2\t-0\t0.500000\t0.500000\t1.000000\n";

// Both tables of the example, as read_scan_tables gives them.
inline scan_tables example_tables() { return {"markers.tsv", "windows.tsv", example_windows(), example_markers()}; }

}  // namespace hapshare::scan::testing
