// libFuzzer target: the first byte picks the stage (valid ones mostly), the
// second the error buffer size (255: no buffer), the rest is the source text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trov_glslang.h"

static const int32_t k_stages[8] = {0, 1, 5, 0, 1, 5, 2, -1};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int32_t stage = k_stages[data[0] % 8];
    size_t buffer_size = data[1];
    std::string source(reinterpret_cast<const char *>(data + 2), size - 2);

    // Guard bytes after the declared size catch a write past it.
    char buffer[256 + 16];
    std::memset(buffer, 'g', sizeof buffer);
    char *error_buffer = buffer_size == 255 ? nullptr : buffer;
    uint32_t *words = nullptr;
    size_t count = 0;
    int32_t r = trov_glsl_to_spirv(stage, source.c_str(), &words, &count, error_buffer, buffer_size);

    if (r == 1 && (!words || count < 5 || words[0] != 0x07230203))
        std::abort();
    if (r == 0 && (words || count != 0))
        std::abort();
    if (error_buffer) {
        for (size_t i = buffer_size; i < sizeof buffer; i++) {
            if (buffer[i] != 'g')
                std::abort();
        }
        if (buffer_size != 0 && !std::memchr(buffer, '\0', buffer_size))
            std::abort();
    }
    trov_spirv_free(words);
    return 0;
}
