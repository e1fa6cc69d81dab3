// hapshare-reference: the program with the straightforward sharing stage and
// replicates instead of the fast ones. Its outputs must equal hapshare's byte
// for byte; the equivalence tests and the benchmark run it beside hapshare.
#include "driver/run_driver.h"

int main() { return hapshare::run_hapshare(hapshare::sharing_method::straightforward); }
