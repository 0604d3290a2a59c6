// The exports linked in directly; a child program, a thread, the counts of what the process
// holds and its thread-local slots the POSIX way. The native tests always run under AddressSanitizer.
#include "api.h"
#include "support.h"

#include <dirent.h>
#include <pthread.h>
#include <sanitizer/allocator_interface.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

const trov_api &api()
{
    // The exports are linked into the test program, so the table is filled straight from the
    // functions and there is no loading or lookup that could fail.
    static const trov_api a = {trov_glsl_to_spirv, trov_spirv_free};
    return a;
}

std::string run_beside(const char *name, int *code)
{
    *code = -1;
    char self[4096];
    // readlink writes no terminating NUL, so its returned length builds the string; a failure, or
    // an empty result, gives an empty output with the code still -1.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    std::string path(self, (size_t)n);
    // Keeps the folder up to and including the last '/' and puts the child's name after it, with
    // no suffix.
    path.resize(path.rfind('/') + 1);
    path += name;
    // The single quotes make a folder with spaces reach the shell as one word; only the child's
    // standard output comes through the pipe.
    FILE *p = popen(("'" + path + "'").c_str(), "r");
    if (!p)
        return std::string();
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, got);
    // The code stays -1 when pclose fails or the child did not exit normally, for example when a
    // signal ended it.
    int status = pclose(p);
    if (status != -1 && WIFEXITED(status))
        *code = WEXITSTATUS(status);
    return out;
}

static void *call_fn(void *fn)
{
    (*static_cast<const std::function<void()> *>(fn))();
    return nullptr;
}

bool on_thread_with_stack(size_t stack_size, const std::function<void()> &fn)
{
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0)
        return false;
    // The stack size must be set before the thread is created; fn is only borrowed, and the join
    // below returns before the caller's reference can go away.
    bool started = pthread_attr_setstacksize(&attr, stack_size) == 0 &&
                   pthread_create(&thread, &attr, call_fn, const_cast<std::function<void()> *>(&fn)) == 0;
    pthread_attr_destroy(&attr);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

size_t heap_bytes_in_use()
{
    // Counts the bytes held by AddressSanitizer's allocator, which serves the library's
    // allocations and the tests' alike.
    return __sanitizer_get_current_allocated_bytes();
}

size_t handles_open()
{
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        // Every entry is counted, "." and ".." and the descriptor opendir itself holds among them,
        // so only differences between two calls mean anything.
        while (readdir(d))
            n++;
        closedir(d);
    }
    return n;
}

static std::vector<pthread_key_t> g_slots;

size_t take_thread_slots(size_t spare)
{
    // Creates keys until creation fails, filling the process's limit, then frees up to spare of
    // them so that later code finds that many free.
    for (pthread_key_t k; pthread_key_create(&k, nullptr) == 0;)
        g_slots.push_back(k);
    for (; spare > 0 && !g_slots.empty(); spare--) {
        pthread_key_delete(g_slots.back());
        g_slots.pop_back();
    }
    return g_slots.size();
}

void release_thread_slots()
{
    for (pthread_key_t k : g_slots)
        pthread_key_delete(k);
    g_slots.clear();
}
