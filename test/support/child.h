// A child process as the launcher's runner starts one: standard input NUL,
// standard output and error on one pipe read by a thread, no window, and
// (unless asked otherwise) inside a job that ends its whole tree.
#pragma once

#include <windows.h>

#include <string>

namespace fixture {

class child {
public:
    child();
    ~child();  // ends the tree (when in a job) and closes everything
    child(const child &) = delete;
    child &operator=(const child &) = delete;

    bool start(const std::wstring &cmdline, const std::wstring &cwd, bool in_job = true);
    // True when the output reached its end and the process exited within ms.
    bool wait(unsigned long ms);
    // True when the output reached its end within ms, whether or not the
    // process has exited.
    bool wait_output(unsigned long ms);
    bool running() const;
    void kill();  // terminates the job (or the process) with exit code 1

    std::string output() const;  // every byte read so far
    unsigned long exit_code() const;  // after a successful wait
    unsigned long pid() const { return m_pid; }

private:
    static DWORD WINAPI reader(void *self);

    HANDLE m_proc = nullptr, m_job = nullptr, m_pipe = nullptr, m_thread = nullptr;
    unsigned long m_pid = 0;
    mutable CRITICAL_SECTION m_lock;
    std::string m_out;
};

// Starts, waits up to `ms`, and returns the output; `code` gets the exit code,
// or STILL_ACTIVE (259) when the run did not end in time (it is then ended).
std::string run(const std::wstring &cmdline, const std::wstring &cwd, unsigned long ms, unsigned long &code);

}  // namespace fixture
