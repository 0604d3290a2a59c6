// What both shader benchmarks share: the corpus in memory, pass timing and
// thread scaling.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "together.h"

struct shader {
    std::string name;
    std::string path;
    int32_t stage;
    std::string source;
};

inline std::vector<shader> load_corpus(const std::string &dir)
{
    std::vector<shader> all;
    for (const std::string &path : shaders_in(dir)) {
        shader s{base_name(path), path, stage_of(path), ""};
        if (read_file(path, &s.source))
            all.push_back(s);
    }
    return all;
}

inline double now_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Milliseconds of one pass of fn over every shader.
template <class F>
double time_pass(const std::vector<shader> &corpus, F fn)
{
    double t0 = now_ms();
    for (const shader &s : corpus)
        fn(s);
    return now_ms() - t0;
}

// Calls per second with n threads, each making `passes` passes over the corpus,
// all released at once.
template <class F>
double throughput(const std::vector<shader> &corpus, int n, int passes, F fn)
{
    double ms = together(n, [&](int t) {
        for (int p = 0; p < passes; p++) {
            for (size_t i = 0; i < corpus.size(); i++)
                fn(corpus[(i + t) % corpus.size()]);
        }
    });
    return 1000.0 * n * passes * corpus.size() / ms;
}

template <class F>
void print_scaling(const char *what, const std::vector<shader> &corpus, int passes, F fn)
{
    double one = 0;
    for (int n : {1, 2, 4, 8}) {
        double rate = throughput(corpus, n, passes, fn);
        if (n == 1)
            one = rate;
        std::printf("%s threads %d: %8.0f calls/s  x%.2f\n", what, n, rate, rate / one);
        if (n == 8)
            std::printf("RESULT %s_scaling_8 %.3f\n", what, rate / one);
    }
}
