/*
 * Runs one translation and records its outputs. A sentinel pointer and count show whether the call
 * wrote them, and the words are copied and then released unless the sentinel remains.
 */
#include "support.h"

outcome compile(int32_t stage, const char *source, size_t buffer_size)
{
    static uint32_t not_written;
    uint32_t *words = &not_written;
    size_t count = 777;
    std::string buffer(buffer_size + 1, '\x7f');
    outcome o;
    o.result = api().to_spirv(stage, source, &words, &count, &buffer[0], buffer_size);
    o.words_null = words == nullptr;
    o.count = count;
    if (words && words != &not_written)
        o.words.assign(words, words + count);
    if (words != &not_written)
        api().spirv_free(words);
    if (buffer_size != 0)
        o.text = buffer.substr(0, buffer.find('\0'));
    return o;
}
