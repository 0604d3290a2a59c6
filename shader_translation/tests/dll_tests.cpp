// What only the Windows DLL has: its export directory, ordinals, loading from a
// folder whose name needs wide characters, and callers that run fibers.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "support.h"

namespace {

// A minimal fragment shader with one output, passed as stage 1 wherever it is used here.
const char k_fragment[] = "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n";

HMODULE loaded_dll()
{
    // Calls api() before looking the module up by name; GetModuleHandleW takes no reference, so
    // callers never free the handle it returns.
    api();
    return GetModuleHandleW(L"trov_glslang.dll");
}

TEST(dll, ordinals_one_and_two_are_the_named_exports)
{
    HMODULE dll = loaded_dll();
    ASSERT_NE(dll, nullptr);
    FARPROC by_name_1 = GetProcAddress(dll, "trov_glsl_to_spirv");
    FARPROC by_name_2 = GetProcAddress(dll, "trov_spirv_free");
    ASSERT_NE(by_name_1, nullptr);
    ASSERT_NE(by_name_2, nullptr);
    // Ordinals 1 and 2 must resolve to the same addresses as the two names, and ordinal 3 to
    // nothing.
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(1)), by_name_1);
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(2)), by_name_2);
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(3)), nullptr);

    auto by_ordinal = reinterpret_cast<trov_glsl_to_spirv_fn>(GetProcAddress(dll, MAKEINTRESOURCEA(1)));
    auto free_by_ordinal = reinterpret_cast<trov_spirv_free_fn>(GetProcAddress(dll, MAKEINTRESOURCEA(2)));
    uint32_t *words = nullptr;
    size_t count = 0;
    char text[256];
    // Calls through the ordinal pointers, so they are shown to be usable and not only equal; text
    // carries the message when the call fails.
    ASSERT_EQ(by_ordinal(1, k_fragment, &words, &count, text, sizeof text), 1) << text;
    EXPECT_EQ(words[0], k_spirv_magic);
    free_by_ordinal(words);
}

TEST(dll, export_directory_names_the_file_and_two_plain_names)
{
    auto base = reinterpret_cast<const unsigned char *>(loaded_dll());
    ASSERT_NE(base, nullptr);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    // e_lfanew is the offset from the image base to the NT headers, which are read with the 64-bit
    // layout that the machine check below confirms.
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(base + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    auto exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    // Every address in the export directory is relative, so each is added to the module base
    // before being read.
    EXPECT_STREQ(reinterpret_cast<const char *>(base + exp->Name), "trov_glslang.dll");
    EXPECT_EQ(exp->Base, 1u);
    EXPECT_EQ(exp->NumberOfFunctions, 2u);
    ASSERT_EQ(exp->NumberOfNames, 2u);
    auto names = reinterpret_cast<const DWORD *>(base + exp->AddressOfNames);
    auto ordinals = reinterpret_cast<const WORD *>(base + exp->AddressOfNameOrdinals);
    EXPECT_STREQ(reinterpret_cast<const char *>(base + names[0]), "trov_glsl_to_spirv");
    EXPECT_STREQ(reinterpret_cast<const char *>(base + names[1]), "trov_spirv_free");
    // The name-ordinal table holds indexes counted from Base, so adding Base gives the public
    // ordinals and ties each name to 1 or 2.
    EXPECT_EQ(ordinals[0] + exp->Base, 1u);
    EXPECT_EQ(ordinals[1] + exp->Base, 2u);
}

// The game loads the DLL from its own build folder, which may sit anywhere.
TEST(dll, loads_and_works_from_a_folder_with_a_blank_and_non_ascii_letters)
{
    wchar_t here[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(loaded_dll(), here, MAX_PATH), 0u);
    wchar_t tmp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
    // The process id in the folder name keeps two test processes running at once from sharing one
    // folder.
    std::wstring dir = std::wstring(tmp) + L"Juegos de Jos\u00e9 " + std::to_wstring(GetCurrentProcessId());
    std::wstring build = dir + L"\\build";
    std::wstring copy = build + L"\\trov_glslang.dll";
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(build.c_str(), nullptr));
    // TRUE makes the copy fail rather than overwrite a file already at that path.
    ASSERT_TRUE(CopyFileW(here, copy.c_str(), TRUE));

    HMODULE dll = LoadLibraryW(copy.c_str());
    ASSERT_NE(dll, nullptr) << GetLastError();
    wchar_t from[MAX_PATH];
    // The file name read back must be the copy's, showing that the loader mapped the copy and not
    // the module already loaded from the original folder.
    GetModuleFileNameW(dll, from, MAX_PATH);
    EXPECT_EQ(std::wstring(from), copy);
    auto to_spirv = reinterpret_cast<trov_glsl_to_spirv_fn>(GetProcAddress(dll, "trov_glsl_to_spirv"));
    auto spirv_free = reinterpret_cast<trov_spirv_free_fn>(GetProcAddress(dll, "trov_spirv_free"));
    ASSERT_NE(to_spirv, nullptr);
    uint32_t *words = nullptr;
    size_t count = 0;
    char text[256];
    // Stage 5 is compute; more than five words means that more than the SPIR-V header came back.
    EXPECT_EQ(to_spirv(5, "layout(local_size_x = 1) in;\nvoid main() {}\n", &words, &count, text, sizeof text), 1)
        << text;
    EXPECT_GT(count, 5u);
    spirv_free(words);
    EXPECT_TRUE(FreeLibrary(dll));

    DeleteFileW(copy.c_str());
    RemoveDirectoryW(build.c_str());
    RemoveDirectoryW(dir.c_str());
}

// Each call switches to a fiber of the library's own and back. A caller that is not a fiber
// is not one afterwards; one that is, as a job system's worker may be, gets its call's
// result on its own fiber and is still a fiber then.
TEST(dll, callers_stay_fibers_or_threads_as_they_were)
{
    struct on_fiber {
        void *back;
        outcome got;
        bool still_a_fiber;
    };
    std::thread([] {
        EXPECT_EQ(compile(1, k_fragment).result, 1);
        EXPECT_FALSE(IsThreadAFiber());

        // ConvertThreadToFiber returns this thread's own fiber, kept in back so that the caller
        // fiber can switch home.
        on_fiber f = {ConvertThreadToFiber(nullptr), {}, false};
        ASSERT_NE(f.back, nullptr);
        // The caller fiber gets a one-megabyte stack; its routine switches back itself, because
        // returning from a fiber routine would end the thread.
        void *caller = CreateFiber(1 << 20, [](void *param) {
            on_fiber *f = static_cast<on_fiber *>(param);
            f->got = compile(1, k_fragment);
            f->still_a_fiber = IsThreadAFiber();
            SwitchToFiber(f->back);
        }, &f);
        ASSERT_NE(caller, nullptr);
        SwitchToFiber(caller);
        DeleteFiber(caller);
        EXPECT_EQ(f.got.result, 1) << f.got.text;
        EXPECT_TRUE(f.still_a_fiber);
        EXPECT_TRUE(ConvertFiberToThread());
    }).join();
}

}  // namespace
