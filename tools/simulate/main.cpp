// hapshare-simulate: writes a ready-to-run hapshare directory of simulated
// families from a seed (see usage_text in options.cpp, or run with --help).
#include <cstdio>
#include <string>
#include <vector>

#include "driver/version.h"
#include "io/signal_cleanup.h"
#include "numeric/run_stop.h"
#include "simulate/families.h"
#include "simulate/options.h"
#include "simulate/panel.h"
#include "simulate/write_files.h"

int main(int argc, char** argv) {
    using namespace hapshare::simulate;
    hapshare::clean_up_on_signals();
    try {
        const simulate_options given = parse_options(std::vector<std::string>(argv + 1, argv + argc));
        // Help and version return before the panel is read, and parse_options skips the
        // combination checks for them, so neither needs --out.
        if (given.help) {
            std::fputs(usage_text().c_str(), stdout);
            return 0;
        }
        if (given.version) {
            std::printf("hapshare-simulate %s\n", hapshare::program_version);
            return 0;
        }
        const haplotype_panel panel = read_panel(given.panel);
        // Turns --markers all into a number and checks that the window fits, which
        // simulate_families relies on. From here on `options` is used, not `given`.
        const simulate_options options = fit_to_panel(given, static_cast<int>(panel.snps.size()));
        const simulated_dataset data = simulate_families(options, panel);
        write_run_directory(options, panel, data);
        // Panel indices are 0-based inside and printed 1-based. The range covers the simulated
        // window, so it includes a hidden effect marker that the marker count leaves out.
        std::printf("wrote %s: %d families, %d person lines, %d markers (panel SNPs %d to %d)\n",
                    options.out_dir.c_str(), static_cast<int>(data.families.size()), person_count(data),
                    data.marker_count, data.first_snp + 1, data.simulated_snps.back() + 1);
        return 0;
    } catch (const hapshare::run_stop& stop) {
        return hapshare::report_run_stop(stop);
    } catch (const std::exception& e) {
        // Running out of memory gets a message and status 1; other exceptions are passed on.
        if (!hapshare::is_out_of_memory(e)) throw;
        std::fputs(hapshare::out_of_memory_text("hapshare-simulate").c_str(), stderr);
        return 1;
    }
}
