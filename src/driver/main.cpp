// hapshare takes no command-line options: a run is driven by the file
// `parameters` in the current directory.
#include "driver/run_driver.h"

int main() { return hapshare::run_hapshare(); }
