#pragma once
// The whole run: input, reconstruction, optional merging, optional test, the
// p-value report and the closing prompt. Returns the exit status.
namespace hapshare {

int run_hapshare();

}  // namespace hapshare
