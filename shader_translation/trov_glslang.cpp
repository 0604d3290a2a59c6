// GLSL to SPIR-V through glslang's C interface. The library keeps no state of
// its own beyond the one-time set-up and the stacks below; every
// call makes and deletes its own shader and program, so calls from any thread are
// independent.
//
// glslang walks the syntax tree recursively, a level of stack for each level of
// nesting, and a long expression such as a sum of a few thousand terms nests that
// deep. So that the caller's stack size does not matter (a Windows worker thread
// has 1 MB), every call translates on a large stack of the library's own, only
// reserved: pages are committed as the recursion reaches them. The call switches
// to that stack on the caller's own thread (a fiber on Windows) and back, so that
// glslang's per-thread state is the caller's thread's, as for a direct call, and
// no other thread is started or woken, which costs a scheduling round trip. A few
// stacks are kept for later calls, since a fresh one costs its mapping and a page
// fault for each page the call reaches; none keeps more than its top in use.
#include "trov_glslang.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>

#include "init_once.h"

#ifdef _WIN32
#include <locale.h>
#include <psapi.h>
#else
#include <fenv.h>
#include <signal.h>
#include <stdint.h>
#include <sys/mman.h>
#include <ucontext.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define TROV_ASAN 1
#endif
#endif
#endif

static INIT_ONCE g_init_once = INIT_ONCE_STATIC_INIT;
// Whether glslang's process set-up failed. Only initialize_glslang_once writes it,
// and the INIT_ONCE runs that once whatever the outcome: a set-up that failed
// halfway, say with glslang's thread index made but not its pool index, is never
// tried again on what it left (a second try would find the thread index and report
// success with no pool), and every call after it fails as the first did.
static bool g_setup_failed;

// Room for a sum of about 310,000 terms, some 860 bytes of stack a level; on a
// thread that its caller made with 1 MB, a direct call took about 1,000. A shader
// nested deeper overflows even this stack, which ends the process as any stack
// overflow does: glslang's recursive passes have no depth limit to fail with, and
// an overflow cannot be recovered from soundly, since it can strike while glslang
// or the C runtime holds a lock or is halfway through changing its state.
static const size_t k_stack_size = 256u << 20;

// Stacks kept between calls, each with no more than its top k_kept_size in use:
// as many as calls usually run at once.
static const int k_kept_stacks = 8;
static const size_t k_kept_size = 1u << 20;

// Both the link and the input record use these: SPIR-V and Vulkan rules (24).
static const int k_messages = GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT;

// glslang's process state is never finalised: it lives until the process ends.
static BOOL CALLBACK initialize_glslang_once(PINIT_ONCE once, void *param, void **context)
{
    if (!glslang_initialize_process())
        g_setup_failed = true;
    return TRUE;
}

// Writes as snprintf does, replacing the buffer's text; nothing when there is
// no buffer or its size is 0.
static void report(char *buf, size_t size, const char *fmt, ...)
{
    if (!buf || size == 0)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, size, fmt, ap);
    va_end(ap);
}

static bool glslang_stage_of(int32_t stage, glslang_stage_t *out)
{
    switch (stage) {
    case 0: *out = GLSLANG_STAGE_VERTEX; return true;
    case 1: *out = GLSLANG_STAGE_FRAGMENT; return true;
    case 5: *out = GLSLANG_STAGE_COMPUTE; return true;
    default: return false;
    }
}

// The steps after initialisation; shader and program are handed back through
// the pointers so that the caller can release them if glslang throws.
static int32_t translate(glslang_stage_t gstage, const char *source, uint32_t **out_words,
                         size_t *out_word_count, char *error_buffer, size_t error_buffer_size,
                         glslang_shader_t **shader_out, glslang_program_t **program_out)
{
    // glslang_shader_create would refuse it too, but only after printing on standard output,
    // which for the game is the log that users send with a report.
    if (!source) {
        report(error_buffer, error_buffer_size, "glslang_shader_create failed");
        return 0;
    }

    glslang_input_t input = {};
    input.language = GLSLANG_SOURCE_GLSL;
    input.stage = gstage;
    input.client = GLSLANG_CLIENT_VULKAN;
    input.client_version = GLSLANG_TARGET_VULKAN_1_3;
    input.target_language = GLSLANG_TARGET_SPV;
    input.target_language_version = GLSLANG_TARGET_SPV_1_6;
    input.code = source;
    input.default_version = 460;
    input.default_profile = GLSLANG_NO_PROFILE;
    input.force_default_version_and_profile = 0;
    input.forward_compatible = 0;
    input.messages = (glslang_messages_t)k_messages;
    input.resource = glslang_default_resource();

    glslang_shader_t *shader = glslang_shader_create(&input);
    if (!shader) {
        report(error_buffer, error_buffer_size, "glslang_shader_create failed");
        return 0;
    }
    *shader_out = shader;

    if (!glslang_shader_preprocess(shader, &input) || !glslang_shader_parse(shader, &input)) {
        report(error_buffer, error_buffer_size, "%s%s", glslang_shader_get_info_log(shader),
               glslang_shader_get_info_debug_log(shader));
        return 0;
    }

    glslang_program_t *program = glslang_program_create();
    *program_out = program;
    glslang_program_add_shader(program, shader);
    if (!glslang_program_link(program, k_messages)) {
        report(error_buffer, error_buffer_size, "%s%s", glslang_program_get_info_log(program),
               glslang_program_get_info_debug_log(program));
        return 0;
    }

    // Validation findings arrive among these messages; they never fail the call.
    glslang_program_SPIRV_generate(program, gstage);
    size_t count = glslang_program_SPIRV_get_size(program);
    const char *messages = glslang_program_SPIRV_get_messages(program);
    if (messages && messages[0])
        report(error_buffer, error_buffer_size, "%s", messages);

    if (count == 0)
        return 0;
    uint32_t *words = (uint32_t *)malloc(count * sizeof(uint32_t));
    *out_words = words;
    if (!words)
        return 0;
    glslang_program_SPIRV_get(program, words);
    *out_word_count = count;
    return 1;
}

// One call's translation as handed to the stack that runs it.
struct job {
    glslang_stage_t gstage;
    const char *source;
    uint32_t **out_words;
    size_t *out_word_count;
    char *error_buffer;
    size_t error_buffer_size;
    int32_t result;
};

static void run(job *j)
{
    glslang_shader_t *shader = nullptr;
    glslang_program_t *program = nullptr;
    // No C++ exception may reach a C caller: one thrown inside glslang (the C++
    // runtime's out of memory) becomes a failed call that returns nothing. That is
    // all the catch gives. glslang and SPIRV-Tools are built without exception
    // tables, so the exception passes their frames without running any of their
    // cleanups: what they allocated in this call leaks, and state they were
    // changing stays as it was left (thrown while glslang sets up its built-in
    // symbols, its global lock stays taken and later calls wait for it forever).
    try {
        j->result = translate(j->gstage, j->source, j->out_words, j->out_word_count,
                              j->error_buffer, j->error_buffer_size, &shader, &program);
    } catch (...) {
        free(*j->out_words);
        *j->out_words = nullptr;
        *j->out_word_count = 0;
        j->result = 0;
    }
    glslang_program_delete(program);
    glslang_shader_delete(shader);
}

// A stack of k_stack_size with the context that runs jobs on it, one at a time,
// for whichever thread switches to it. Made by make_fiber (null when there is no
// such stack), run by switch_to, emptied by trim (false when it cannot be) and
// released by free_fiber; k_make_fails names what fails when there is none.
struct fiber;

#ifdef _WIN32
struct fiber {
    void *handle;
    void *caller;
    job *j;
    const char *top;  // near the top of its stack
};

static const char k_make_fails[] = "CreateFiberEx";

// glslang leaves a float literal it cannot convert exactly itself (more than 15
// digits, or a large exponent) to libstdc++, which reads it with the locale set to
// "C" for the moment through setlocale: that changes, and races on, the locale of
// every thread but those that have one of their own. The job has one of its own.
// The C runtime keeps that setting per fiber on Windows, so a caller's would not
// reach this stack, and may keep it per thread (Wine does), so it is put back as
// it was found.
static void WINAPI job_fiber(void *param)
{
    fiber *f = (fiber *)param;
    char here;
    f->top = &here;
    for (;;) {
        int was = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
        run(f->j);
        if (was == _DISABLE_PER_THREAD_LOCALE)
            _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
        SwitchToFiber(f->caller);
    }
}

static fiber *make_fiber()
{
    fiber *f = (fiber *)calloc(1, sizeof *f);
    if (!f)
        return nullptr;
    // No floating-point switch: the job runs with the caller's floating-point
    // settings, as a direct call does.
    f->handle = CreateFiberEx(0, k_stack_size, 0, job_fiber, f);
    if (!f->handle) {
        free(f);
        return nullptr;
    }
    return f;
}

// GCC 12 takes GetCurrentFiber's read of the thread information block for a read
// out of bounds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
static __attribute__((noinline)) void *current_fiber()
{
    return GetCurrentFiber();
}
#pragma GCC diagnostic pop

static const char *switch_to(fiber *f, job *j)
{
    // A caller that runs fibers of its own is one already, and stays one.
    bool converted = !IsThreadAFiber();
    f->caller = converted ? ConvertThreadToFiber(nullptr) : current_fiber();
    if (!f->caller)
        return "ConvertThreadToFiber";
    f->j = j;
    SwitchToFiber(f->handle);
    if (converted)
        ConvertFiberToThread();
    return nullptr;
}

// Windows grows a stack a page at a time, so a job that went deeper than the kept
// top has passed the page just below it. Wine commits the whole stack at once,
// hence the question whether the page is in memory, not whether it is committed.
static bool trim(fiber *f)
{
    PSAPI_WORKING_SET_EX_INFORMATION page = {};
    page.VirtualAddress = (void *)(f->top - k_kept_size);
    return f->top && QueryWorkingSetEx(GetCurrentProcess(), &page, sizeof page) &&
           !page.VirtualAttributes.Valid;
}

static void free_fiber(fiber *f)
{
    DeleteFiber(f->handle);
    free(f);
}
#else
struct fiber {
    char *stack;
    ucontext_t own;
    ucontext_t caller;
    job *j;
    fenv_t env;  // the caller's floating-point environment
    // For AddressSanitizer: the caller's stack, and the fiber's own stack frames
    // while it waits for its next job.
    const void *caller_stack;
    size_t caller_stack_size;
    void *fake_stack;
};

static const char k_make_fails[] = "mmap";

// makecontext passes only int arguments: the pointer comes in two halves.
static void job_fiber(unsigned low, unsigned high)
{
    fiber *f = (fiber *)(((uintptr_t)high << 32) | low);
    for (;;) {
#ifdef TROV_ASAN
        __sanitizer_finish_switch_fiber(f->fake_stack, &f->caller_stack, &f->caller_stack_size);
#endif
        fesetenv(&f->env);
        run(f->j);
#ifdef TROV_ASAN
        __sanitizer_start_switch_fiber(&f->fake_stack, f->caller_stack, f->caller_stack_size);
#endif
        swapcontext(&f->own, &f->caller);
    }
}

static fiber *make_fiber()
{
    fiber *f = (fiber *)calloc(1, sizeof *f);
    if (!f)
        return nullptr;
    // Reserved, not committed; the lowest page is a guard, so that an overflow
    // faults there instead of running into other memory.
    f->stack = (char *)mmap(nullptr, k_stack_size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (f->stack == MAP_FAILED) {
        free(f);
        return nullptr;
    }
    mprotect(f->stack, 4096, PROT_NONE);
    getcontext(&f->own);
    f->own.uc_stack.ss_sp = f->stack;
    f->own.uc_stack.ss_size = k_stack_size;
    uintptr_t p = (uintptr_t)f;
    makecontext(&f->own, (void (*)())job_fiber, 2, (unsigned)p, (unsigned)(p >> 32));
    return f;
}

// swapcontext loads the floating-point control words and the signal mask kept
// with the context it switches to, which are those of the stack's last caller:
// the job takes its caller's instead, as a direct call runs with them. The mask
// goes in with the switch itself, so that no signal the caller blocks gets
// through before the job starts.
static const char *switch_to(fiber *f, job *j)
{
    f->j = j;
    fegetenv(&f->env);
    pthread_sigmask(SIG_SETMASK, nullptr, &f->own.uc_sigmask);
#ifdef TROV_ASAN
    void *fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, f->stack, k_stack_size);
#endif
    swapcontext(&f->caller, &f->own);
#ifdef TROV_ASAN
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    return nullptr;
}

// Pages below the kept top go back to the system; where the job did not reach
// them there is nothing to do.
static bool trim(fiber *f)
{
    return madvise(f->stack, k_stack_size - k_kept_size, MADV_DONTNEED) == 0;
}

static void free_fiber(fiber *f)
{
    munmap(f->stack, k_stack_size);
    free(f);
}
#endif

static std::atomic<fiber *> g_kept[k_kept_stacks];

static fiber *take_fiber()
{
    for (std::atomic<fiber *> &slot : g_kept) {
        if (slot.load(std::memory_order_relaxed)) {
            if (fiber *f = slot.exchange(nullptr))
                return f;
        }
    }
    return make_fiber();
}

static void keep_fiber(fiber *f)
{
    if (trim(f)) {
        for (std::atomic<fiber *> &slot : g_kept) {
            fiber *none = nullptr;
            if (slot.compare_exchange_strong(none, f))
                return;
        }
    }
    free_fiber(f);
}

// Runs the job on a stack of the library's own and comes back when it is done.
// Names the function that failed when it could not, null otherwise.
static const char *run_on_own_stack(job *j)
{
    fiber *f = take_fiber();
    if (!f)
        return k_make_fails;
    const char *failed = switch_to(f, j);
    keep_fiber(f);
    return failed;
}

#ifdef _WIN32
// The library pins itself in the process as it loads, so that unloading it
// leaves it loaded and a later load finds it as it was: glslang's process state
// and set-up outcome, the kept stacks. Each real load would run the start-up of
// the C++ and threads runtimes and glslang's set-up again, and no real unload
// gives back what they took (a thread index and four handles a load, two more
// thread indexes and a handle once glslang is set up): a host that reloads the
// library runs out of thread indexes after a few hundred loads.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void *reserved)
{
    HMODULE pinned;
    return reason != DLL_PROCESS_ATTACH ||
           GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              (const wchar_t *)instance, &pinned);
}
#endif

extern "C" int32_t trov_glsl_to_spirv(int32_t stage, const char *source, uint32_t **out_words,
                                      size_t *out_word_count, char *error_buffer,
                                      size_t error_buffer_size)
{
    if (error_buffer && error_buffer_size != 0)
        error_buffer[0] = '\0';
    if (!out_words || !out_word_count)
        return 0;
    *out_words = nullptr;
    *out_word_count = 0;

    InitOnceExecuteOnce(&g_init_once, initialize_glslang_once, nullptr, nullptr);
    if (g_setup_failed) {
        report(error_buffer, error_buffer_size, "glslang_initialize_process failed");
        return 0;
    }

    job j = {};
    if (!glslang_stage_of(stage, &j.gstage)) {
        report(error_buffer, error_buffer_size,
               "stage %d is not vertex (0), fragment (1) or compute (5)", (int)stage);
        return 0;
    }
    j.source = source;
    j.out_words = out_words;
    j.out_word_count = out_word_count;
    j.error_buffer = error_buffer;
    j.error_buffer_size = error_buffer_size;
    if (const char *failed = run_on_own_stack(&j)) {
        report(error_buffer, error_buffer_size, "%s failed", failed);
        return 0;
    }
    return j.result;
}

extern "C" void trov_spirv_free(void *words)
{
    free(words);
}
