// Threads released together, for the tests and the benchmark that call the library from
// several threads at once.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Runs fn(thread index) on n threads released together and waits for them all; returns the
// milliseconds from their release to the end of the last.
template <class F>
double together(int n, F fn)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < n; t++) {
        threads.emplace_back([&, t] {
            ready++;
            while (!go)
                std::this_thread::yield();
            fn(t);
        });
    }
    while (ready != n)
        std::this_thread::yield();
    auto released = std::chrono::steady_clock::now();
    go = true;
    for (std::thread &th : threads)
        th.join();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count();
}
