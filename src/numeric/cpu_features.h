#pragma once
// What the processor can do beyond the x86-64 baseline, asked at run time: the
// binary runs on any x86-64 and picks its four-wide (AVX2) kernels only where
// they run.
namespace hapshare {

bool processor_has_avx2();

}  // namespace hapshare
