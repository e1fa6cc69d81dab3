// hapshare-reference: the program with the straightforward sharing stage and
// replicates instead of the fast ones. Its outputs must equal hapshare's byte
// for byte; the equivalence tests and the benchmark run it beside hapshare.
#include "driver/run_driver.h"

int main(int argc, char** argv) {
    return hapshare::hapshare_main(argc, argv, "hapshare-reference", hapshare::sharing_method::straightforward);
}
