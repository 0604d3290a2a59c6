// What the shader tests share: calling the exports, the shader files, a child program, threads
// and what the process holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api.h"
#include "files.h"
#include "together.h"

const uint32_t k_spirv_magic = 0x07230203;

struct outcome {
    int32_t result;
    bool words_null;  // *out_words after the call
    size_t count;     // *out_word_count after the call
    std::vector<uint32_t> words;
    std::string text;
};

// One call with an error buffer of buffer_size bytes; the words are copied out
// and released with trov_spirv_free.
outcome compile(int32_t stage, const char *source, size_t buffer_size = 65536);

// Runs the program named (no extension) from this test's own folder with its standard output
// on a pipe; returns everything it wrote there, and its exit code in *code (-1 when it could
// not be run).
std::string run_beside(const char *name, int *code);

// Runs fn on a new thread whose stack is stack_size bytes (reserved, as a Windows worker's
// is) and waits for that thread to end; false when it could not be started.
bool on_thread_with_stack(size_t stack_size, const std::function<void()> &fn);

// What the process holds: bytes allocated on the C runtime's heap and not freed, and open
// handles (file descriptors natively).
size_t heap_bytes_in_use();
size_t handles_open();

// Takes every thread-local slot (TLS index; pthread key natively) that the process has left
// but `spare` of them and returns how many it took; release_thread_slots gives them back.
size_t take_thread_slots(size_t spare);
void release_thread_slots();
