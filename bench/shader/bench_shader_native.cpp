// Native figures for trov_glslang on the GLSL corpus:
//   - per call, the library against the same glslang calls made directly;
//   - Debian's glslangValidator started once per shader (what a caller would
//     otherwise do), writing and reading back its output file;
//   - calls per second with 1, 2, 4 and 8 threads.
// Usage: bench_shader_native [rounds]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_common.h"
#include "direct_glslang.h"
#include "trov_glslang.h"

// The current environment, handed to the validator by posix_spawnp.
extern char **environ;

namespace {

int direct(const shader &s)
{
    // The same compile through direct_glslang, the baseline that the library's overhead is
    // measured against.
    return direct_glslang(s.stage, s.source.c_str(), nullptr);
}

int library(const shader &s)
{
    uint32_t *words = nullptr;
    size_t count = 0;
    char text[4096];
    // The library linked in directly, with no DLL: the same call and free as bench_shader_dll
    // makes, so the two compare one to one.
    int r = trov_glsl_to_spirv(s.stage, s.source.c_str(), &words, &count, text, sizeof text);
    trov_spirv_free(words);
    return r;
}

// One glslangValidator process for the shader; the caller then reads the file.
int validator(const shader &s, const std::string &out)
{
    const char *argv[] = {"glslangValidator", "-V", "--target-env", "vulkan1.3", "-o", out.c_str(),
                          s.path.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The validator's standard output goes to /dev/null so it stays out of the benchmark's
    // printout; standard error is left as it is.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<uint32_t> words;
    // Success needs a normal exit with status 0 and a non-empty file read back. The same out path
    // serves every shader, and each run rewrites it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && read_words(out, &words) && !words.empty();
}

}  // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    std::vector<shader> corpus = load_corpus(TROV_CORPUS);
    if (corpus.empty()) {
        std::fprintf(stderr, "no shaders in %s\n", TROV_CORPUS);
        return 1;
    }
    size_t n = corpus.size();

    double first = now_ms();
    library(corpus[0]);
    std::printf("first call (glslang initialisation included): %.2f ms\n", now_ms() - first);
    for (const shader &s : corpus) {
        // Both paths must compile every shader before any timing, or the bench stops with 1.
        if (!library(s) || !direct(s)) {
            std::fprintf(stderr, "%s does not compile\n", s.name.c_str());
            return 1;
        }
    }

    // Alternate which goes first so neither always runs on a warmer cache.
    std::vector<double> lib_ms, direct_ms;
    for (int r = 0; r < rounds; r++) {
        if (r % 2) {
            direct_ms.push_back(time_pass(corpus, direct));
            lib_ms.push_back(time_pass(corpus, library));
        } else {
            lib_ms.push_back(time_pass(corpus, library));
            direct_ms.push_back(time_pass(corpus, direct));
        }
    }
    double lib_call = median(lib_ms) / n, direct_call = median(direct_ms) / n;
    std::printf("%zu shaders, %d rounds (median pass)\n", n, rounds);
    std::printf("library per call:         %.3f ms\n", lib_call);
    std::printf("direct glslang per call:  %.3f ms\n", direct_call);
    // Overhead as a percentage of the direct call: 1.05 ms against 1.00 ms prints +5.00 %.
    std::printf("library overhead:         %+.2f %%  (goal <= 5 %%)\n", 100.0 * (lib_call / direct_call - 1.0));

    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array, not a
    // pointer to a literal.
    char dir[] = "/tmp/bench-shader.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    std::string out = std::string(dir) + "/out.spv";
    std::vector<double> val_ms;
    // Only two rounds, since each shader costs a process start. The median of two sorted values is
    // v[1], so the slower round is the one reported.
    for (int r = 0; r < 2; r++) {
        val_ms.push_back(time_pass(corpus, [&](const shader &s) {
            if (!validator(s, out))
                std::fprintf(stderr, "glslangValidator refused %s\n", s.name.c_str());
        }));
    }
    unlink(out.c_str());
    rmdir(dir);
    double val_call = median(val_ms) / n;
    // The x figure shows how many library calls fit in the time of one validator run.
    std::printf("glslangValidator per shader (one process each): %.2f ms  (x%.0f the native library)\n",
                val_call, val_call / lib_call);
    std::printf("RESULT validator_ms %.4f\n", val_call);
    std::printf("RESULT native_library_ms %.4f\n", lib_call);

    print_scaling("native", corpus, 6, library);
    return 0;
}
