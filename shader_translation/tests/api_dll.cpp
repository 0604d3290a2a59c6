// Loads trov_glslang.dll by name, as the game does, and resolves its exports by name.
#include "api.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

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
