// trov_glslang.dll under Wine as the game calls it: loaded by name, each call
// timed from the caller's side (the words freed through the DLL too), then
// calls per second with 1, 2, 4 and 8 threads.
// Usage: bench_shader_dll [rounds]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_common.h"
#include "trov_glslang.h"

// Resolved by name from the loaded DLL in main; every call goes through them.
static trov_glsl_to_spirv_fn g_to_spirv;
static trov_spirv_free_fn g_free;

// One compile as the game makes it, with the words freed through the DLL's own free after every
// call; main reads a nonzero result as compiled.
static int call(const shader &s)
{
    uint32_t *words = nullptr;
    size_t count = 0;
    char text[4096];
    int r = g_to_spirv(s.stage, s.source.c_str(), &words, &count, text, sizeof text);
    g_free(words);
    return r;
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    // The load itself is timed, from before LoadLibraryW to its return.
    double t0 = now_ms();
    HMODULE dll = LoadLibraryW(L"trov_glslang.dll");
    if (!dll) {
        std::fprintf(stderr, "LoadLibraryW(trov_glslang.dll) failed: %lu\n", GetLastError());
        return 1;
    }
    std::printf("LoadLibraryW: %.2f ms\n", now_ms() - t0);
    g_to_spirv = reinterpret_cast<trov_glsl_to_spirv_fn>(GetProcAddress(dll, "trov_glsl_to_spirv"));
    g_free = reinterpret_cast<trov_spirv_free_fn>(GetProcAddress(dll, "trov_spirv_free"));
    std::vector<shader> corpus = load_corpus(TROV_CORPUS);
    if (!g_to_spirv || !g_free || corpus.empty())
        return 1;
    size_t n = corpus.size();

    // Timed on its own so the one-time set-up stays out of the per-call median.
    double first = now_ms();
    call(corpus[0]);
    std::printf("first call (glslang initialisation included): %.2f ms\n", now_ms() - first);
    for (const shader &s : corpus) {
        if (!call(s)) {
            std::fprintf(stderr, "%s does not compile\n", s.name.c_str());
            return 1;
        }
    }

    std::vector<double> ms;
    // Each round times one pass over the whole corpus; the median pass divided by n gives the cost
    // of one call.
    for (int r = 0; r < rounds; r++)
        ms.push_back(time_pass(corpus, call));
    double per_call = median(ms) / n;
    std::printf("%zu shaders, %d rounds (median pass)\n", n, rounds);
    std::printf("DLL under Wine per call: %.3f ms\n", per_call);
    std::printf("RESULT dll_ms %.4f\n", per_call);

    // Six passes per thread, at 1, 2, 4 and 8 threads.
    print_scaling("dll", corpus, 6, call);
    return 0;
}
