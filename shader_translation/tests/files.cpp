/*
 * Reads shader files and lists them by extension: on POSIX through the C library and dirent, and
 * on Windows through the wide-character API, with UTF-8 converted in both directions. shaders_in
 * keeps only regular files whose extension stage_of recognises. It sorts the paths, so callers see
 * the same order whatever order the directory gives.
 */
#include "files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#ifdef _WIN32
static std::wstring wide(const std::string &utf8)
{
    // With a length of -1 the terminating null is converted too, so n counts it. When n is 0 on
    // failure, a one-character buffer keeps &w[0] valid. The resize drops the null.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], n);
    w.resize(wcslen(w.c_str()));
    return w;
}

static std::string narrow(const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    s.resize(strlen(s.c_str()));
    return s;
}
#endif

bool read_file(const std::string &path, std::string *out)
{
#ifdef _WIN32
    FILE *f = _wfopen(wide(path).c_str(), L"rb");
#else
    FILE *f = std::fopen(path.c_str(), "rb");
#endif
    if (!f)
        return false;
    out->clear();
    char chunk[65536];
    size_t n;
    // Appends 64 KB chunks until fread returns 0; out was cleared first, so it holds only this
    // file's bytes.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out->append(chunk, n);
    std::fclose(f);
    return true;
}

bool read_words(const std::string &path, std::vector<uint32_t> *out)
{
    std::string bytes;
    // Only sizes divisible by four become words: 20 bytes give 5 words, while 21 bytes return
    // false. The bytes are copied in host order.
    if (!read_file(path, &bytes) || bytes.size() % 4 != 0)
        return false;
    out->resize(bytes.size() / 4);
    std::memcpy(out->data(), bytes.data(), bytes.size());
    return true;
}

std::vector<std::string> shaders_in(const std::string &dir)
{
    std::vector<std::string> files;
#ifdef _WIN32
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(wide(dir + "/*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = narrow(fd.cFileName);
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && stage_of(name) >= 0)
                files.push_back(dir + "/" + name);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
#else
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string path = dir + "/" + e->d_name;
            struct stat st;
            // stat follows the full path, so a symbolic link to a regular file is listed, while .
            // and .. and subdirectories are not.
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && stage_of(path) >= 0)
                files.push_back(path);
        }
        closedir(d);
    }
#endif
    std::sort(files.begin(), files.end());
    return files;
}

std::string base_name(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int32_t stage_of(const std::string &path)
{
    static const struct {
        const char *ext;
        int32_t stage;
    } k_exts[] = {{".vert", 0}, {".frag", 1}, {".comp", 5}};
    for (const auto &e : k_exts) {
        size_t n = std::strlen(e.ext);
        // The path must be longer than the extension, so a bare ".frag" gives -1 while "a.frag"
        // gives 1.
        if (path.size() > n && path.compare(path.size() - n, n, e.ext) == 0)
            return e.stage;
    }
    return -1;
}
