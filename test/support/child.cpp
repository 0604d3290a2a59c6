/*
 * Starts a console program hidden, with standard input on NUL and both output streams on one pipe,
 * and gathers that output on a reader thread into a string guarded by a critical section. start
 * must come first; wait, wait_output, output and exit_code then read what the thread and the
 * process leave behind. The destructor kills the job or process, then joins the reader before
 * freeing the lock the reader uses. run wraps one whole start, wait and collect.
 */
#include "child.h"

namespace fixture {

child::child()
{
    InitializeCriticalSection(&m_lock);
}

child::~child()
{
    // Killing first ends the writers of the pipe; otherwise a child still running would keep the
    // reader, and so this wait, blocked for ever.
    kill();
    if (m_thread) {
        // The reader writes into this object: it must be gone first. Outside a
        // job a grandchild may hold the pipe; the test's own time limit ends that.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    if (m_proc)
        CloseHandle(m_proc);
    if (m_job)
        CloseHandle(m_job);
    DeleteCriticalSection(&m_lock);
}

DWORD WINAPI child::reader(void *self)
{
    child *c = static_cast<child *>(self);
    char buf[4096];
    DWORD got;
    // ReadFile fails or returns zero once every write end is closed, which ends the loop after the
    // last byte.
    while (ReadFile(c->m_pipe, buf, sizeof buf, &got, nullptr) && got > 0) {
        EnterCriticalSection(&c->m_lock);
        c->m_out.append(buf, got);
        LeaveCriticalSection(&c->m_lock);
    }
    // The reader owns the read end from here on, so the destructor never closes m_pipe itself.
    CloseHandle(c->m_pipe);
    c->m_pipe = nullptr;
    return 0;
}

bool child::start(const std::wstring &cmdline, const std::wstring &cwd, bool in_job)
{
    // Inheritable, so the write end and the NUL handle reach the child.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&m_pipe, &write, &sa, 0))
        return false;
    // The read end alone is kept from the child; a child holding it would keep the pipe alive and
    // the reader would never see its end.
    SetHandleInformation(m_pipe, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = nul == INVALID_HANDLE_VALUE ? nullptr : nul;
    si.hStdOutput = write;
    si.hStdError = write;
    // CreateProcessW may write into the command line buffer, so it gets a modifiable copy.
    std::wstring cmd = cmdline;
    PROCESS_INFORMATION pi = {};
    // Started suspended so it joins the job before it can start any process of its own, which
    // would otherwise stay outside the job.
    BOOL ok = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                             cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    // This process's copy of the write end must go, or the reader never sees end of output.
    CloseHandle(write);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!ok) {
        CloseHandle(m_pipe);
        m_pipe = nullptr;
        return false;
    }
    // When the job cannot be made the process simply runs outside one, and kill falls back to
    // ending just that process.
    if (in_job) {
        m_job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION li = {};
        li.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (m_job) {
            SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &li, sizeof li);
            AssignProcessToJobObject(m_job, pi.hProcess);
        }
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    m_proc = pi.hProcess;
    m_pid = pi.dwProcessId;
    m_thread = CreateThread(nullptr, 0, reader, this, 0, nullptr);
    return true;
}

bool child::wait(unsigned long ms)
{
    // One budget covers both waits: with ms 5000 and output ending after 3000, the process gets
    // the remaining 2000; past the budget it is only polled.
    DWORD t0 = GetTickCount();
    if (!m_thread || WaitForSingleObject(m_thread, ms) != WAIT_OBJECT_0)
        return false;
    DWORD spent = GetTickCount() - t0;
    return WaitForSingleObject(m_proc, spent >= ms ? 0 : ms - spent) == WAIT_OBJECT_0;
}

bool child::wait_output(unsigned long ms)
{
    return m_thread && WaitForSingleObject(m_thread, ms) == WAIT_OBJECT_0;
}

bool child::running() const
{
    return m_proc && WaitForSingleObject(m_proc, 0) == WAIT_TIMEOUT;
}

// A job ends every process in it, including grandchildren, even when the first one has already
// exited.
void child::kill()
{
    if (m_job)
        TerminateJobObject(m_job, 1);
    else if (running())
        TerminateProcess(m_proc, 1);
}

std::string child::output() const
{
    EnterCriticalSection(&m_lock);
    std::string copy = m_out;
    LeaveCriticalSection(&m_lock);
    return copy;
}

unsigned long child::exit_code() const
{
    // While the process still runs GetExitCodeProcess reports STILL_ACTIVE, which is why the
    // header asks for a successful wait first.
    DWORD code = 1;
    if (!m_proc || !GetExitCodeProcess(m_proc, &code))
        return 1;
    return code;
}

std::string run(const std::wstring &cmdline, const std::wstring &cwd, unsigned long ms, unsigned long &code)
{
    child c;
    code = 1;
    if (!c.start(cmdline, cwd))
        return std::string();
    code = c.wait(ms) ? c.exit_code() : STILL_ACTIVE;
    // Ending the run and waiting once more lets the reader drain the pipe, so the returned output
    // is complete.
    c.kill();
    c.wait(10000);
    return c.output();
}

}  // namespace fixture
