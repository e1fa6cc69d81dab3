// hapshare-scan: a whole scan of a PLINK fileset or a VCF/BCF file in windows
// of markers, with scan-wide p-values. See --help.
#include <iostream>

#include "io/signal_cleanup.h"
#include "scan_driver/scan_command_line.h"

int main(int argc, char** argv) {
    hapshare::clean_up_on_signals();
    return hapshare::scan::scan_main(argc, argv, std::cout, std::cerr);
}
