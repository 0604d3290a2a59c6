// glslang called directly, as the library calls it, for the tests and the benchmark to
// compare the library with.
#pragma once

#include <cstdint>
#include <vector>

// The library's glslang calls without the library: same record, same order, same buffer
// handling, on the caller's own stack and with no text reporting. Returns 1 when words came
// out, with a copy of them in *words when it is not null.
int direct_glslang(int32_t stage, const char *source, std::vector<uint32_t> *words);
