#pragma once
namespace hapshare {

// Which implementation of the sharing stage and the replicates a run uses.
// Both give the same doubles; the straightforward one follows the textbook
// sequence literally and is kept as the reference the fast one is tested and
// benchmarked against (hapshare-reference runs it).
enum class sharing_method { fast, straightforward };

}  // namespace hapshare
