// Calls from several threads at once, including the very first calls of the
// process: glslang is initialised once and every call works on its own, and
// leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "support.h"

namespace {

const char *const k_sources[3] = {
    "#version 450\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p * 2.0; }\n",
    "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(gl_FragCoord.xy, 0.0, 1.0); }\n",
    "#version 450\nlayout(local_size_x = 8) in;\n"
    "layout(std430, binding = 0) buffer B { float v[]; } b;\n"
    "void main() { b.v[gl_GlobalInvocationID.x] += 1.0; }\n",
};
const int32_t k_stages[3] = {0, 1, 5};

// Must stay the first test of this program: ctest runs each test in a process
// of its own, so these are the process's first calls.
TEST(threads, eight_first_calls_at_once_all_succeed)
{
    outcome got[8];
    together(8, [&](int t) { got[t] = compile(k_stages[t % 3], k_sources[t % 3]); });
    for (int t = 0; t < 8; t++) {
        outcome alone = compile(k_stages[t % 3], k_sources[t % 3]);
        ASSERT_EQ(got[t].result, 1) << "thread " << t << ": " << got[t].text;
        EXPECT_EQ(got[t].text, "");
        EXPECT_EQ(got[t].words, alone.words) << "thread " << t;
    }
}

TEST(threads, repeated_calls_on_eight_threads_give_the_same_words)
{
    std::vector<uint32_t> want[3];
    for (int s = 0; s < 3; s++)
        want[s] = compile(k_stages[s], k_sources[s]).words;
    std::atomic<int> mismatches{0};
    together(8, [&](int t) {
        for (int i = 0; i < 40; i++) {
            int s = (t + i) % 3;
            outcome o = compile(k_stages[s], k_sources[s]);
            if (o.result != 1 || o.words != want[s])
                mismatches++;
        }
    });
    EXPECT_EQ(mismatches.load(), 0);
}

// glslang keeps state per thread, and the library keeps stacks that calls from any thread
// switch to: thousands of calls, each from a thread that makes only that call, must leave
// no memory and no handle behind.
TEST(threads, thousands_of_calls_from_short_lived_threads_leave_nothing_behind)
{
    auto round = [] { together(8, [](int t) { compile(k_stages[t % 3], k_sources[t % 3]); }); };
    round();
    size_t bytes = heap_bytes_in_use(), handles = handles_open();
    for (int r = 0; r < 300; r++)
        round();
    // Leaving one 8 KB page of glslang's pool per call would be 19 MB; a thread handle per
    // call, 2,400 handles.
    EXPECT_LT((long long)heap_bytes_in_use() - (long long)bytes, 64 * 1024);
    EXPECT_LE(handles_open(), handles);
}

}  // namespace
