// hapshare: the analysis that the file `parameters` in the current directory
// describes (see run_driver.h for its few options).
#include "driver/run_driver.h"

int main(int argc, char** argv) { return hapshare::hapshare_main(argc, argv, "hapshare"); }
