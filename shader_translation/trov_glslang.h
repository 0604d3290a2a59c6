/* trov_glslang: GLSL source of one vertex, fragment or compute shader in,
   SPIR-V words for Vulkan 1.3 (SPIR-V 1.6) out. */
#ifndef TROV_GLSLANG_H
#define TROV_GLSLANG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* stage: 0 vertex, 1 fragment, 5 compute. Returns 1 with *out_words holding
   *out_word_count 32-bit words (free them with trov_spirv_free), 0 otherwise.
   error_buffer (may be null) receives a NUL-terminated text cut to
   error_buffer_size - 1 bytes; a size of 0 leaves it untouched. */
int32_t trov_glsl_to_spirv(int32_t stage, const char *source, uint32_t **out_words,
                           size_t *out_word_count, char *error_buffer,
                           size_t error_buffer_size);

/* Frees words returned by trov_glsl_to_spirv; null does nothing. */
void trov_spirv_free(void *words);

typedef int32_t (*trov_glsl_to_spirv_fn)(int32_t, const char *, uint32_t **, size_t *, char *,
                                         size_t);
typedef void (*trov_spirv_free_fn)(void *);

#ifdef __cplusplus
}
#endif

#endif
