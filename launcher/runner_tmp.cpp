// Stop-gap run_capture until the runner lands; then this file goes.
#include "tarnwick.h"

#include <stdlib.h>

// Runs command with g_root as its working directory and gathers its standard output and error
// through one pipe. It returns the text as a malloc'd, NUL-terminated buffer that the caller
// frees, or 0 if the pipe, the process or the buffer fails, if the child is still running after 10
// s, or if it exits with a non-zero code.
char *run_capture(const wchar_t *command)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, 0, TRUE};
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0))
        return 0;
    // Only the write end is handed to the child; the read end stays with this process.
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = wr;
    wchar_t cmd[1040];
    // CreateProcessW may modify its command line, so it gets a writable copy, cut at 1039
    // characters.
    lstrcpynW(cmd, command, 1040);
    PROCESS_INFORMATION pi;
    BOOL ok = CreateProcessW(0, cmd, 0, 0, TRUE, CREATE_NO_WINDOW, 0, g_root, &si, &pi);
    // The parent's copy of the write end is closed here, so ReadFile reports end of input once
    // every process holding the inherited copy has exited.
    CloseHandle(wr);
    if (!ok) {
        CloseHandle(rd);
        return 0;
    }
    size_t cap = 65536, len = 0;
    char *buf = (char *)malloc(cap);
    DWORD got;
    while (buf && ReadFile(rd, buf + len, (DWORD)(cap - len - 1), &got, 0) && got) {
        len += got;
        if (cap - len - 1 == 0) {
            char *more = (char *)realloc(buf, cap * 2);
            if (!more) {
                free(buf);
                buf = 0;
            }
            buf = more;
            cap *= 2;
        }
    }
    CloseHandle(rd);
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0 || !GetExitCodeProcess(pi.hProcess, &code))
        code = 1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!buf || code != 0) {
        free(buf);
        return 0;
    }
    buf[len] = 0;
    return buf;
}
