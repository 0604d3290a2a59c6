// Plumbing shared by both stand-ins: strings, files, standard handles and the
// record file that the tests read back.
#include "standin.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

std::wstring g_self;
std::wstring g_root;
std::wstring g_script;
std::vector<std::wstring> g_args;

static std::wstring g_record;  // record file of this run; empty until opened

// If GetFullPathNameW fails, it returns 0. If the buffer is too small, it returns the size it
// would need, which is at least 1024. In both cases the path given comes back unchanged.
std::wstring full(const std::wstring &path)
{
    wchar_t buf[1024];
    DWORD n = GetFullPathNameW(path.c_str(), 1024, buf, nullptr);
    return n > 0 && n < 1024 ? std::wstring(buf, n) : path;
}

// Slashes become backslashes. A path counts as absolute when it has a drive colon as its second
// character or starts with a backslash. Anything else hangs off g_root, so "go now" becomes
// g_root\go now.
std::wstring resolve(const std::wstring &path)
{
    std::wstring p = path;
    for (wchar_t &c : p)
        if (c == L'/')
            c = L'\\';
    bool absolute = (p.size() >= 2 && p[1] == L':') || (!p.empty() && p[0] == L'\\');
    return absolute ? p : g_root + L"\\" + p;
}

// The first match wins. The last argument is never taken as a name, because a value must follow
// it.
std::wstring script_arg(const wchar_t *name)
{
    for (size_t i = 0; i + 1 < g_args.size(); i++)
        if (g_args[i] == name)
            return g_args[i + 1];
    return std::wstring();
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_dir(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Parent folders are made first, by recursion, which stops at an empty path or a folder that
// already exists. Failures of CreateDirectoryW are ignored; the write that follows will show them.
void mkdirs(const std::wstring &folder)
{
    if (folder.empty() || is_dir(folder))
        return;
    mkdirs(parent(folder));
    CreateDirectoryW(folder.c_str(), nullptr);
}

bool write_file(const std::wstring &path, const std::string &bytes, bool append)
{
    mkdirs(parent(path));
    // In append mode, FILE_APPEND_DATA with OPEN_ALWAYS creates the file if needed and puts each
    // write at its end. The share flags let tests read, or delete, a file while it is open.
    HANDLE h = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    // Empty bytes skip WriteFile, but the file is still created, or emptied when not appending,
    // and this counts as success.
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
    CloseHandle(h);
    return ok && put == bytes.size();
}

bool copy_file(const std::wstring &from, const std::wstring &to)
{
    mkdirs(parent(to));
    // FALSE means an existing target is overwritten.
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

// Only ASCII letters change; the bytes of a UTF-8 sequence are left alone.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

// After close_output, or in a run with no standard handle, output is dropped without a word.
// Writes go in pieces of at most 64 KiB. A failed or zero-byte write stops the loop, which
// prevents spinning on a broken pipe.
static void emit(DWORD which, const std::string &bytes)
{
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return;
    size_t at = 0;
    while (at < bytes.size()) {
        DWORD put = 0;
        DWORD want = (DWORD)(bytes.size() - at > 65536 ? 65536 : bytes.size() - at);
        if (!WriteFile(h, bytes.data() + at, want, &put, nullptr) || put == 0)
            return;  // a reader that went away is not our problem
        at += put;
    }
}

void emit_out(const std::string &bytes)
{
    emit(STD_OUTPUT_HANDLE, bytes);
}

void emit_err(const std::string &bytes)
{
    emit(STD_ERROR_HANDLE, bytes);
}

void close_output()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    // stdout and stderr are often the same pipe handle; it is closed only once.
    if (err != out && err != nullptr && err != INVALID_HANDLE_VALUE)
        CloseHandle(err);
    // The null handles make every later emit a silent no-op.
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    // Wine's console host inherits our handles, the pipe too; it ends once
    // no process is attached to the console any more.
    FreeConsole();
}

// Values are one line each: '%', CR and LF are written as %25, %0D and %0A.
static std::string record_escape(const std::string &v)
{
    // "a%b\n" is recorded as "a%25b%0A".
    std::string r;
    for (char c : v) {
        if (c == '%')
            r += "%25";
        else if (c == '\r')
            r += "%0D";
        else if (c == '\n')
            r += "%0A";
        else
            r += c;
    }
    return r;
}

static const char *handle_kind(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return "none";
    switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
        return "char";
    case FILE_TYPE_DISK:
        return "disk";
    case FILE_TYPE_PIPE:
        return "pipe";
    default:
        return "unknown";
    }
}

void record_line(const std::string &key, const std::string &value)
{
    // This does nothing until record_open has picked a file, and nothing at all if record_open
    // failed.
    if (!g_record.empty())
        write_file(g_record, key + " " + record_escape(value) + "\n", true);
}

void record_open(const wchar_t *program, int argc, wchar_t **argv)
{
    std::wstring dir = g_root + L"\\standin-records";
    mkdirs(dir);
    // CREATE_NEW fails when the file already exists. Because of that, runs that start at the same
    // moment, such as a parent and its grandchild, claim different numbers. Any error other than
    // "exists" gives up, and this run then keeps no record.
    for (unsigned n = 1; n < 100000; n++) {
        wchar_t name[64];
        swprintf(name, 64, L"\\%ls-%u.txt", program, n);
        HANDLE h = CreateFileW((dir + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return;
        }
        CloseHandle(h);
        g_record = dir + name;
        break;
    }
    if (g_record.empty())
        return;

    // The header goes out in one write, so a reader never sees half of it.
    std::string head;
    auto add = [&head](const std::string &k, const std::string &v) { head += k + " " + record_escape(v) + "\n"; };
    add("program", utf8(program));
    add("pid", std::to_string(GetCurrentProcessId()));
    add("cmdline", utf8(GetCommandLineW()));
    wchar_t cwd[1024];
    DWORD n = GetCurrentDirectoryW(1024, cwd);
    add("cwd", n > 0 && n < 1024 ? utf8(std::wstring(cwd, n)) : std::string());
    for (int i = 0; i < argc; i++)
        add("arg", utf8(argv[i]));
    add("stdin", handle_kind(STD_INPUT_HANDLE));
    add("stdout", handle_kind(STD_OUTPUT_HANDLE));
    add("stderr", handle_kind(STD_ERROR_HANDLE));
    wchar_t *block = GetEnvironmentStringsW();
    // The block is a list of strings, each ended by a NUL, with an empty string at the end.
    for (const wchar_t *e = block; e && *e; e += wcslen(e) + 1)
        if (*e != L'=')  // the hidden per-drive "=C:" entries are not variables
            add("env", utf8(e));
    FreeEnvironmentStringsW(block);
    write_file(g_record, head, true);
}

void finish(unsigned long code)
{
    // The "exit" line is written only here. A run that is killed, or that is still sleeping, has
    // no exit line, and tests read that as "not exited".
    record_line("exit", std::to_string(code));
    ExitProcess((UINT)code);
}

bool sleeper(int argc, wchar_t **argv, const wchar_t *program)
{
    // The arguments are the flag, then the time in ms, then the root. A time of 0, or one that is
    // not a number, sleeps without end. true is never actually returned, because finish ends the
    // process.
    if (argc < 4 || wcscmp(argv[1], L"--standin-sleep") != 0)
        return false;
    g_root = argv[3];
    record_open(program, argc, argv);
    unsigned long ms = wcstoul(argv[2], nullptr, 10);
    Sleep(ms == 0 ? INFINITE : ms);
    finish(0);
}
