/*
 * Reports AVX2 support, asked once and remembered; non-x86-64 builds answer false.
 */
#include "numeric/cpu_features.h"

namespace hapshare {

bool processor_has_avx2() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace hapshare
