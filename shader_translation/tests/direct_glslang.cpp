/*
 * Compiles GLSL to SPIR-V through glslang's C interface, so the library's output can be compared
 * with it. The process is initialised once, through a function-local static. Each call then builds
 * a shader from one input record, preprocesses and parses it, links it into a program and
 * generates SPIR-V. The words are copied out through a temporary heap buffer before both glslang
 * objects are deleted.
 */
#include "direct_glslang.h"

#include <cstdlib>

#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>

static glslang_stage_t glslang_stage(int32_t stage)
{
    // Stage 0 maps to vertex, 1 to fragment, and any other value, such as 5 or -1, to compute.
    return stage == 0 ? GLSLANG_STAGE_VERTEX : stage == 1 ? GLSLANG_STAGE_FRAGMENT : GLSLANG_STAGE_COMPUTE;
}

int direct_glslang(int32_t stage, const char *source, std::vector<uint32_t> *out)
{
    // The glslang this program links, which is not the DLL's under Wine.
    static const int ready = glslang_initialize_process();
    // The static is set on the first call only, so a failed initialisation makes every later call
    // return 0 as well.
    if (!ready)
        return 0;

    glslang_input_t input = {};
    input.language = GLSLANG_SOURCE_GLSL;
    input.stage = glslang_stage(stage);
    input.client = GLSLANG_CLIENT_VULKAN;
    input.client_version = GLSLANG_TARGET_VULKAN_1_3;
    input.target_language = GLSLANG_TARGET_SPV;
    input.target_language_version = GLSLANG_TARGET_SPV_1_6;
    input.code = source;
    input.default_version = 460;
    input.default_profile = GLSLANG_NO_PROFILE;
    input.messages = (glslang_messages_t)(GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT);
    input.resource = glslang_default_resource();

    int ok = 0;
    glslang_shader_t *sh = glslang_shader_create(&input);
    glslang_program_t *prog = nullptr;
    if (sh && glslang_shader_preprocess(sh, &input) && glslang_shader_parse(sh, &input)) {
        prog = glslang_program_create();
        glslang_program_add_shader(prog, sh);
        if (glslang_program_link(prog, input.messages)) {
            glslang_program_SPIRV_generate(prog, input.stage);
            size_t n = glslang_program_SPIRV_get_size(prog);
            glslang_program_SPIRV_get_messages(prog);
            // n counts 32-bit words, hence n * 4 bytes; when n is 0 no buffer is made and ok stays
            // 0.
            if (uint32_t *words = n ? (uint32_t *)malloc(n * 4) : nullptr) {
                glslang_program_SPIRV_get(prog, words);
                ok = words[0] == 0x07230203;
                if (out)
                    out->assign(words, words + n);
                free(words);
            }
        }
    }
    glslang_program_delete(prog);
    glslang_shader_delete(sh);
    return ok;
}
