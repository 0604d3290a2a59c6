// Loads trov_glslang.dll by name, as the game does, and resolves its exports by name; runs a
// child program, a thread, the counts of what the process holds and its thread-local slots
// the Windows way.
#include "api.h"
#include "support.h"

#include <malloc.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

const trov_api &api()
{
    static const trov_api a = [] {
        HMODULE dll = LoadLibraryW(L"trov_glslang.dll");
        if (!dll) {
            std::fprintf(stderr, "LoadLibraryW(trov_glslang.dll) failed: %lu\n", GetLastError());
            std::abort();
        }
        trov_api r;
        r.to_spirv = reinterpret_cast<trov_glsl_to_spirv_fn>(GetProcAddress(dll, "trov_glsl_to_spirv"));
        r.spirv_free = reinterpret_cast<trov_spirv_free_fn>(GetProcAddress(dll, "trov_spirv_free"));
        if (!r.to_spirv || !r.spirv_free) {
            std::fprintf(stderr, "trov_glslang.dll lacks an export\n");
            std::abort();
        }
        return r;
    }();
    return a;
}

std::string run_beside(const char *name, int *code)
{
    *code = -1;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    std::wstring cmd(path, n);
    cmd.resize(cmd.find_last_of(L'\\') + 1);
    for (const char *c = name; *c; c++)
        cmd += (wchar_t)*c;
    cmd = L"\"" + cmd + L".exe\"";

    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0))
        return std::string();
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(wr);
    std::string out;
    if (started) {
        char buf[4096];
        DWORD got;
        while (ReadFile(rd, buf, sizeof buf, &got, nullptr) && got)
            out.append(buf, got);
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD exit_code;
        if (GetExitCodeProcess(pi.hProcess, &exit_code))
            *code = (int)exit_code;
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(rd);
    return out;
}

static DWORD WINAPI call_fn(void *fn)
{
    (*static_cast<const std::function<void()> *>(fn))();
    return 0;
}

bool on_thread_with_stack(size_t stack_size, const std::function<void()> &fn)
{
    HANDLE thread = CreateThread(nullptr, stack_size, call_fn, const_cast<std::function<void()> *>(&fn),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

// The UCRT's malloc, the DLL's and this program's alike, allocates from this one heap.
size_t heap_bytes_in_use()
{
    HANDLE heap = (HANDLE)_get_heap_handle();
    size_t busy = 0;
    PROCESS_HEAP_ENTRY e;
    e.lpData = nullptr;
    HeapLock(heap);
    while (HeapWalk(heap, &e)) {
        if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            busy += e.cbData;
    }
    HeapUnlock(heap);
    return busy;
}

// Wine's GetProcessHandleCount gives 0, so the handle values are tried one by one; new
// handles take the lowest free values, far below the end of this range.
size_t handles_open()
{
    size_t n = 0;
    DWORD flags;
    for (uintptr_t h = 4; h < 0x10000; h += 4) {
        if (GetHandleInformation((HANDLE)h, &flags))
            n++;
    }
    return n;
}

static std::vector<DWORD> g_slots;

size_t take_thread_slots(size_t spare)
{
    for (DWORD i; (i = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
        g_slots.push_back(i);
    for (; spare > 0 && !g_slots.empty(); spare--) {
        TlsFree(g_slots.back());
        g_slots.pop_back();
    }
    return g_slots.size();
}

void release_thread_slots()
{
    for (DWORD i : g_slots)
        TlsFree(i);
    g_slots.clear();
}
