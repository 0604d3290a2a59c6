// The library leaves the process that calls it as it found it: a set-up that failed stays
// failed, each call runs with its caller's floating-point settings and signal mask, and on
// Windows the process's locale and its thread indexes and handles stay as they were however
// often the library is loaded and unloaded. ctest runs each test in a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <string>
#include <thread>
#include <vector>

#include <xmmintrin.h>

#ifdef _WIN32
#include <windows.h>

#include <clocale>
#else
#include <pthread.h>
#include <signal.h>
#include <time.h>
#endif

#include "direct_glslang.h"
#include "support.h"

namespace {

const char k_fragment[] = "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n";

// glslang set-up takes two thread-local slots: one left makes it fail halfway, with its
// thread index made and not its pool index. Must be the first call of the process.
TEST(host, a_set_up_that_failed_stays_failed_and_every_later_call_says_so)
{
    api();  // loaded, with whatever its runtimes take at start-up
    take_thread_slots(1);
    outcome failed = compile(1, k_fragment);
    release_thread_slots();
    // With the slots back, a set-up tried again would find its thread index and report
    // success with no pool, and the translation would run on it.
    outcome later = compile(1, k_fragment);
    for (const outcome &o : {failed, later}) {
        EXPECT_EQ(o.result, 0);
        EXPECT_TRUE(o.words_null);
        EXPECT_EQ(o.count, 0u);
        EXPECT_EQ(o.text, "glslang_initialize_process failed");
    }
}

// glslang folds 1.0/3.0 + 1e-40 in double precision and stores it as a float: rounding
// toward zero ends it a bit lower than rounding to nearest.
const char k_folded[] = "#version 450\nlayout(location = 0) out float o;\nvoid main() { o = 1.0/3.0 + 1e-40; }\n";

struct fp_words {
    outcome library;
    std::vector<uint32_t> direct;
};

// Both calls on a fresh thread, with round-toward-zero and flush-to-zero or with the defaults.
fp_words on_fresh_thread(bool toward_zero_and_flush)
{
    fp_words got;
    bool ran = on_thread_with_stack(1 << 20, [&] {
        if (toward_zero_and_flush) {
            std::fesetround(FE_TOWARDZERO);
            _mm_setcsr(_mm_getcsr() | _MM_FLUSH_ZERO_ON);
        }
        got.library = compile(1, k_folded);
        direct_glslang(1, k_folded, &got.direct);
    });
    EXPECT_TRUE(ran);
    return got;
}

// The library reuses its stacks from caller to caller; each caller must still get the words
// that its own settings give.
TEST(host, callers_in_turn_get_the_words_a_direct_call_gives_in_their_floating_point_settings)
{
    std::vector<uint32_t> by_setting[2];
    for (bool toward_zero : {true, false, true, false}) {
        SCOPED_TRACE(toward_zero ? "round toward zero, flush to zero" : "defaults");
        fp_words got = on_fresh_thread(toward_zero);
        ASSERT_EQ(got.library.result, 1) << got.library.text;
        ASSERT_FALSE(got.direct.empty());
        EXPECT_TRUE(got.library.words == got.direct);
        by_setting[toward_zero] = got.direct;
    }
    EXPECT_FALSE(by_setting[0] == by_setting[1]) << "the shader does not tell the settings apart";
}

#ifndef _WIN32
volatile sig_atomic_t g_handled;

// A worker blocks a signal that arrives for it; the library's stack was last left by a caller
// that blocked nothing.
TEST(host, a_signal_its_caller_blocks_is_not_handled_during_a_call)
{
    struct sigaction sa = {}, old;
    sa.sa_handler = [](int) { g_handled = 1; };
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    ASSERT_TRUE(on_thread_with_stack(1 << 20, [] { compile(1, k_fragment); }));

    outcome o;
    bool handled_in_call = true;
    int pending_after = 0;
    ASSERT_TRUE(on_thread_with_stack(1 << 20, [&] {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        pthread_kill(pthread_self(), SIGUSR1);
        o = compile(1, k_fragment);
        handled_in_call = g_handled;
        timespec none = {0, 0};
        pending_after = sigtimedwait(&usr1, nullptr, &none);
    }));
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(o.result, 1) << o.text;
    EXPECT_FALSE(handled_in_call);
    EXPECT_EQ(pending_after, SIGUSR1);
}
#else
// One load of the DLL by name, an optional call through it, and its unload; 1 when the call
// succeeded or there was none.
int load_call_unload(bool call, std::string *text)
{
    HMODULE dll = LoadLibraryW(L"trov_glslang.dll");
    if (!dll) {
        *text = "LoadLibraryW failed: " + std::to_string(GetLastError());
        return 0;
    }
    int result = 1;
    if (call) {
        auto to_spirv = reinterpret_cast<trov_glsl_to_spirv_fn>(GetProcAddress(dll, "trov_glsl_to_spirv"));
        auto spirv_free = reinterpret_cast<trov_spirv_free_fn>(GetProcAddress(dll, "trov_spirv_free"));
        uint32_t *words = nullptr;
        size_t count = 0;
        char buf[512] = "";
        result = to_spirv(1, k_fragment, &words, &count, buf, sizeof buf);
        spirv_free(words);
        *text = buf;
    }
    FreeLibrary(dll);
    return result;
}

size_t thread_slots_left()
{
    size_t n = take_thread_slots(0);
    release_thread_slots();
    return n;
}

// Tools that reload their plugins load, call and unload the library again and again; some load
// and unload it without a call. Nothing else holds the library in this process.
TEST(host, a_thousand_loads_calls_and_unloads_leave_thread_indexes_and_handles_as_they_were)
{
    std::string text;
    ASSERT_EQ(load_call_unload(false, &text), 1) << text;
    size_t slots = thread_slots_left(), handles = handles_open();
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(load_call_unload(false, &text), 1) << "load " << i << ": " << text;
    EXPECT_EQ(thread_slots_left(), slots) << "after loads without a call";
    EXPECT_LE(handles_open(), handles) << "after loads without a call";

    ASSERT_EQ(load_call_unload(true, &text), 1) << text;
    slots = thread_slots_left();
    handles = handles_open();
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(load_call_unload(true, &text), 1) << "cycle " << i << ": " << text;
    EXPECT_EQ(thread_slots_left(), slots) << "after loads with a call";
    EXPECT_LE(handles_open(), handles) << "after loads with a call";
}

// Float literals of more than 15 digits, which glslang leaves to the C++ runtime to read.
const char k_long_literals[] = "#version 450\nlayout(location = 0) out vec4 c;\n"
                               "void main() { c = vec4(3.1415926535897932, 2.7182818284590452,\n"
                               "                       1.4142135623730950, 0.5772156649015329); }\n";

// The host writes decimal commas; a thread of its own that never calls the library watches the
// process's locale while four threads translate.
TEST(host, the_process_locale_stays_the_hosts_while_calls_read_long_literals)
{
    outcome want = compile(1, k_long_literals);
    ASSERT_EQ(want.result, 1) << want.text;
    ASSERT_NE(std::setlocale(LC_ALL, "de-DE"), nullptr);
    const std::string host = std::setlocale(LC_ALL, nullptr);
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');

    std::atomic<bool> done{false};
    long other_points = 0;
    std::thread watcher([&] {
        while (!done) {
            if (std::localeconv()->decimal_point[0] != ',')
                other_points++;
        }
    });
    std::atomic<int> wrong{0};
    together(4, [&](int) {
        for (int i = 0; i < 50; i++) {
            if (compile(1, k_long_literals).words != want.words)
                wrong++;
        }
    });
    done = true;
    watcher.join();
    const std::string after = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(other_points, 0);
    EXPECT_EQ(after, host);
    EXPECT_EQ(wrong.load(), 0);
}
#endif

}  // namespace
