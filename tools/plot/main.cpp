// hapshare-plot: SVG charts of a finished hapshare run (see --help).
#include <iostream>
#include <string>
#include <vector>

#include "io/signal_cleanup.h"
#include "plot/plot_command.h"

int main(int argc, char** argv) {
    hapshare::clean_up_on_signals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return hapshare::plot::run_plot_command(args, std::cout, std::cerr);
}
