// hapshare-prepare: from a PLINK fileset or a VCF/BCF file with a .fam file
// to a directory hapshare can run in. See --help.
#include <iostream>

#include "io/signal_cleanup.h"
#include "prepare/command_line.h"

int main(int argc, char** argv) {
    hapshare::clean_up_on_signals();
    return hapshare::prepare::prepare_main(argc, argv, std::cout, std::cerr);
}
