// GLSL to SPIR-V through glslang's C interface. The library keeps no state of
// its own beyond the one-time glslang initialisation; every call makes and
// deletes its own shader and program, so calls from any thread are independent.
//
// glslang walks the syntax tree recursively, a level of stack for each level of
// nesting, and a long expression such as a sum of a few thousand terms nests that
// deep. So that the caller's stack size does not matter (a Windows worker thread
// has 1 MB), every call translates on a thread of its own, started for the call
// and ended before it returns, whose large stack is only reserved: pages are
// committed as the recursion reaches them and released with the thread.
#include "trov_glslang.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>

#include "init_once.h"

#ifndef _WIN32
#include <pthread.h>
#endif

static INIT_ONCE g_init_once = INIT_ONCE_STATIC_INIT;

// Room for a sum of about 310,000 terms, some 860 bytes of stack a level. A shader
// nested deeper overflows even this stack, which ends the process as any stack
// overflow does (under Wine only the thread ends, and the call returns 0 with no
// text): glslang's recursive passes have no depth limit to fail with instead.
static const size_t k_stack_size = 256u << 20;

// Both the link and the input record use these: SPIR-V and Vulkan rules (24).
static const int k_messages = GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT;

// glslang's process state is never finalised: it lives until the process ends.
static BOOL CALLBACK initialize_glslang_once(PINIT_ONCE once, void *param, void **context)
{
    return glslang_initialize_process() != 0 ? TRUE : FALSE;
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

// One call's translation as handed to the thread that runs it; the caller waits
// for that thread, so everything here stays valid throughout.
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

// Runs the job on a new thread with k_stack_size reserved and waits for that
// thread to end, so that no code of this library still runs once the call has
// returned (the library may be unloaded right after). glslang's per-thread state,
// its current pool allocator, is made and released with that thread. Names the
// function that failed when the thread could not be started, null otherwise.
#ifdef _WIN32
static DWORD WINAPI job_thread(void *param)
{
    run((job *)param);
    return 0;
}

static const char *run_on_own_stack(job *j)
{
    HANDLE thread = CreateThread(nullptr, k_stack_size, job_thread, j,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return "CreateThread";
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return nullptr;
}
#else
static void *job_thread(void *param)
{
    run((job *)param);
    return nullptr;
}

static const char *run_on_own_stack(job *j)
{
    pthread_attr_t attr;
    pthread_t thread;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, k_stack_size);
    if (rc == 0)
        rc = pthread_create(&thread, &attr, job_thread, j);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return "pthread_create";
    pthread_join(thread, nullptr);
    return nullptr;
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

    if (!InitOnceExecuteOnce(&g_init_once, initialize_glslang_once, nullptr, nullptr)) {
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
