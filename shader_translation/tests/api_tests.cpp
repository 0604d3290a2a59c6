// The call contract of trov_glsl_to_spirv: stages, the caller's buffer, glslang's
// failures and the words it returns.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "support.h"

namespace {

const char k_vertex[] = "#version 450\n"
                        "layout(location = 0) in vec3 pos;\n"
                        "void main() { gl_Position = vec4(pos, 1.0); }\n";
const char k_fragment[] = "#version 450\n"
                          "layout(location = 0) out vec4 color;\n"
                          "void main() { color = vec4(0.25, 0.5, 0.75, 1.0); }\n";
const char k_compute[] = "#version 450\n"
                         "layout(local_size_x = 64) in;\n"
                         "layout(std430, binding = 0) buffer B { uint v[]; } b;\n"
                         "void main() { b.v[gl_GlobalInvocationID.x] *= 2u; }\n";
const char k_syntax_error[] = "#version 450\n"
                              "void main() { float x = ; }\n";
// Parses, but a stage without main does not link.
const char k_no_entry_point[] = "#version 450\n"
                                "void helper() {}\n";
// anyInvocation is GLSL 4.60 only: without a #version line it must still compile.
const char k_no_version[] = "layout(local_size_x = 32) in;\n"
                            "layout(std430, binding = 0) buffer B { uint v[]; } b;\n"
                            "void main() { if (anyInvocation(b.v[0] == 1u)) b.v[1] = 2u; }\n";
// OpFAdd (129) spelled by hand on a float and an int: glslang accepts it, the
// SPIR-V validator does not.
const char k_invalid_module[] = "#version 460\n"
                                "#extension GL_EXT_spirv_intrinsics : require\n"
                                "spirv_instruction(id = 129) float bad_add(float a, int b);\n"
                                "layout(location = 0) out float o;\n"
                                "void main() { o = bad_add(1.0, 2); }\n";

// Builds the exact refusal text expected for an unknown stage; the buffer is returned so the
// result compares directly with the library's text.
const char *stage_text(int32_t stage, char *buf, size_t size)
{
    std::snprintf(buf, size, "stage %d is not vertex (0), fragment (1) or compute (5)", (int)stage);
    return buf;
}

// The execution model of the module's one OpEntryPoint, or -1.
int execution_model(const std::vector<uint32_t> &words)
{
    // Skips the five header words; each instruction's first word holds its word count in the high
    // 16 bits and its opcode in the low 16, so 0x00020011 is opcode 17, two words long. A count of
    // 0 stops the walk, since it would never advance.
    for (size_t i = 5; i < words.size();) {
        uint32_t n = words[i] >> 16;
        if ((words[i] & 0xffff) == 15 && i + 1 < words.size())
            return (int)words[i + 1];
        if (n == 0)
            break;
        i += n;
    }
    return -1;
}

// OpSource's language and version, or {-1, -1}.
std::pair<int, int> source_of(const std::vector<uint32_t> &words)
{
    for (size_t i = 5; i < words.size();) {
        uint32_t n = words[i] >> 16;
        // Opcode 3 is OpSource, whose first two operands are the source language and its version;
        // the bound check keeps both reads inside the vector.
        if ((words[i] & 0xffff) == 3 && i + 2 < words.size())
            return {(int)words[i + 1], (int)words[i + 2]};
        if (n == 0)
            break;
        i += n;
    }
    return {-1, -1};
}

struct stage_case {
    const char *name;
    int32_t stage;
    const char *source;
    // SPIR-V numbers the Vertex model 0, Fragment 4 and GLCompute 5, which is why the fragment
    // case below expects 4 for stage 1.
    int model;  // SPIR-V execution model
};

// A case is shown by its name: the default shows its bytes, pointers and all, so the test's
// name would change from build to build.
void PrintTo(const stage_case &c, std::ostream *os) { *os << c.name; }

class accepted_stage : public ::testing::TestWithParam<stage_case> {};

TEST_P(accepted_stage, gives_a_spirv_1_6_module_of_that_stage)
{
    const stage_case &c = GetParam();
    outcome o = compile(c.stage, c.source);
    ASSERT_EQ(o.result, 1) << o.text;
    EXPECT_EQ(o.text, "");
    ASSERT_GE(o.words.size(), 5u);
    EXPECT_EQ(o.words[0], k_spirv_magic);
    // The version word keeps the major version in bits 16 to 23 and the minor in bits 8 to 15:
    // 0x00010600 is SPIR-V 1.6.
    EXPECT_EQ(o.words[1], 0x00010600u);
    EXPECT_EQ(execution_model(o.words), c.model);
}

// The name generator makes the tests show up as
// stages/accepted_stage.gives_a_spirv_1_6_module_of_that_stage/vertex and so on.
INSTANTIATE_TEST_SUITE_P(stages, accepted_stage,
                         ::testing::Values(stage_case{"vertex", 0, k_vertex, 0},
                                           stage_case{"fragment", 1, k_fragment, 4},
                                           stage_case{"compute", 5, k_compute, 5}),
                         [](const ::testing::TestParamInfo<stage_case> &i) { return std::string(i.param.name); });

class refused_stage : public ::testing::TestWithParam<int32_t> {};

TEST_P(refused_stage, reports_the_stage_and_returns_nothing)
{
    char want[128];
    outcome o = compile(GetParam(), k_vertex);
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.words_null);
    EXPECT_EQ(o.count, 0u);
    EXPECT_EQ(o.text, stage_text(GetParam(), want, sizeof want));
}

// Covers the gaps between the accepted stages (2 to 4), the values just outside them (-1 and 6)
// and the most negative 32-bit value.
INSTANTIATE_TEST_SUITE_P(stages, refused_stage, ::testing::Values(2, 3, 4, -1, 6, INT32_MIN));

TEST(glslang_failures, syntax_error_gives_the_info_log_and_no_words)
{
    outcome o = compile(0, k_syntax_error);
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.words_null);
    EXPECT_EQ(o.count, 0u);
    // rfind with a start position of 0 can only match at the beginning, so comparing its result
    // with 0 is a starts-with test.
    EXPECT_EQ(o.text.rfind("ERROR: 0:2: ", 0), 0u) << o.text;
    EXPECT_NE(o.text.find("syntax error"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("1 compilation errors.  No code generated."), std::string::npos) << o.text;
}

TEST(glslang_failures, link_error_gives_the_program_log)
{
    // Stage 1 is fragment, which is why the expected link log names the fragment stage.
    outcome o = compile(1, k_no_entry_point);
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.words_null);
    EXPECT_EQ(o.count, 0u);
    EXPECT_NE(o.text.find("ERROR: Linking fragment stage: Missing entry point"), std::string::npos)
        << o.text;
}

TEST(glslang_failures, null_source_is_refused)
{
    outcome o = compile(0, nullptr);
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.words_null);
    EXPECT_EQ(o.count, 0u);
    EXPECT_EQ(o.text, "glslang_shader_create failed");
}

// The game's standard output is the log that users send with a report: the refusal of a null
// source is told in the caller's buffer only. The call runs in a child whose output is read.
TEST(glslang_failures, null_source_prints_nothing)
{
    int code = -1;
    // The child program sits beside this test's executable; its exit code of 0 means its own call
    // with a null source was refused.
    std::string out = run_beside("trov_glslang_null_source", &code);
    EXPECT_EQ(code, 0) << "the child's call was not refused as it should be";
    EXPECT_EQ(out, "");
}

TEST(glslang_failures, invalid_module_is_returned_with_the_validator_findings)
{
    outcome o = compile(1, k_invalid_module);
    // Validator findings do not fail the call: the result is 1 and the words come back, with the
    // findings in the text.
    ASSERT_EQ(o.result, 1) << o.text;
    ASSERT_FALSE(o.words.empty());
    EXPECT_EQ(o.words[0], k_spirv_magic);
    EXPECT_EQ(o.text.rfind("error: SPIRV-Tools Validation Errors\n", 0), 0u) << o.text;
    EXPECT_NE(o.text.find("FAdd"), std::string::npos) << o.text;
}

TEST(words, count_is_in_32_bit_words)
{
    outcome o = compile(5, k_compute);
    ASSERT_EQ(o.result, 1);
    ASSERT_EQ(o.words.size(), o.count);
    EXPECT_EQ(o.words[0], k_spirv_magic);
    // The instructions after the five header words end exactly at the count.
    size_t i = 5;
    // Each step adds the instruction's word count; a zero count would never advance, so it is
    // asserted. Ending exactly at the count shows it counts words, since a byte count would be
    // four times larger.
    while (i < o.count) {
        uint32_t n = o.words[i] >> 16;
        ASSERT_NE(n, 0u) << "at word " << i;
        i += n;
    }
    EXPECT_EQ(i, o.count);
}

TEST(words, missing_version_compiles_as_460_with_no_profile)
{
    outcome bare = compile(5, k_no_version);
    ASSERT_EQ(bare.result, 1) << bare.text;
    // 2 is the GLSL value of OpSource's language operand, and 460 its version.
    EXPECT_EQ(source_of(bare.words), std::make_pair(2, 460));  // GLSL 460

    std::string with_line = std::string("#version 460\n") + k_no_version;
    outcome explicit_460 = compile(5, with_line.c_str());
    ASSERT_EQ(explicit_460.result, 1) << explicit_460.text;
    // Identical words show that the missing line is treated just as an explicit #version 460,
    // profile included.
    EXPECT_EQ(bare.words, explicit_460.words);
}

TEST(words, calls_keep_nothing_between_them)
{
    outcome first = compile(1, k_fragment);
    // A failing call and a call for another stage come between the two fragment calls; identical
    // words show neither leaves anything behind.
    compile(0, k_syntax_error);
    compile(5, k_compute);
    outcome again = compile(1, k_fragment);
    ASSERT_EQ(first.result, 1);
    EXPECT_EQ(first.words, again.words);
}

TEST(words, free_of_null_does_nothing)
{
    api().spirv_free(nullptr);
}

TEST(words, missing_output_pointers_fail_without_touching_anything)
{
    uint32_t *words = nullptr;
    size_t count = 5;
    char buf[16] = "unchanged";
    // The first call lacks the words pointer and the second the count pointer; count must keep its
    // 5 and words its null.
    EXPECT_EQ(api().to_spirv(0, k_vertex, nullptr, &count, nullptr, 0), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(api().to_spirv(0, k_vertex, &words, nullptr, buf, 0), 0);
    EXPECT_EQ(words, nullptr);
    EXPECT_STREQ(buf, "unchanged");
}

// Inputs that reach each kind of text: refusal, glslang's log, generation
// messages on success, and none at all.
struct text_case {
    const char *name;
    int32_t stage;
    const char *source;
    int32_t result;
    // Compared as a prefix, since glslang's logs go on after it.
    const char *start;  // how the full text begins
};

void PrintTo(const text_case &c, std::ostream *os) { *os << c.name; }

// One case for each kind of text; clean_success has an empty start, so any prefix check holds and
// the eight-byte test expects an empty string.
const text_case k_text_cases[] = {
    {"refused_stage", 3, k_vertex, 0, "stage 3 is not vertex (0), fragment (1) or compute (5)"},
    {"syntax_error", 0, k_syntax_error, 0, "ERROR: 0:2: "},
    {"null_source", 0, nullptr, 0, "glslang_shader_create failed"},
    {"validation_findings", 1, k_invalid_module, 1, "error: SPIRV-Tools Validation Errors"},
    {"clean_success", 5, k_compute, 1, ""},
};

class buffer_rules : public ::testing::TestWithParam<text_case> {};

TEST_P(buffer_rules, null_buffer_with_any_size_changes_nothing_else)
{
    const text_case &c = GetParam();
    outcome with_buffer = compile(c.stage, c.source);
    // With a null buffer the size must be ignored: SIZE_MAX would let a write run anywhere if it
    // were used.
    for (size_t size : {size_t(0), size_t(1), size_t(8), SIZE_MAX}) {
        uint32_t *words = nullptr;
        size_t count = 0;
        int32_t r = api().to_spirv(c.stage, c.source, &words, &count, nullptr, size);
        EXPECT_EQ(r, c.result) << "size " << size;
        // With words null and count 0 the vector is empty, so a refused call matches a refused
        // call made with a buffer.
        EXPECT_EQ(std::vector<uint32_t>(words, words + count), with_buffer.words) << "size " << size;
        api().spirv_free(words);
    }
    EXPECT_EQ(with_buffer.result, c.result);
    EXPECT_EQ(with_buffer.text.rfind(c.start, 0), 0u) << with_buffer.text;
}

TEST_P(buffer_rules, size_zero_leaves_even_the_first_byte)
{
    const text_case &c = GetParam();
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    uint32_t *words = nullptr;
    size_t count = 0;
    // A size of 0 leaves no room even for the terminating NUL, so not one byte may be written.
    EXPECT_EQ(api().to_spirv(c.stage, c.source, &words, &count, buf, 0), c.result);
    api().spirv_free(words);
    for (char ch : buf)
        ASSERT_EQ(ch, 'x');
}

TEST_P(buffer_rules, size_eight_gets_seven_bytes_and_a_nul)
{
    const text_case &c = GetParam();
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    uint32_t *words = nullptr;
    size_t count = 0;
    EXPECT_EQ(api().to_spirv(c.stage, c.source, &words, &count, buf, 8), c.result);
    api().spirv_free(words);
    // Eight bytes hold seven characters and the NUL: "ERROR: 0:2: " becomes "ERROR: ", and clean
    // success leaves only the NUL; every byte from index 8 on must still be 'x'.
    std::string want = std::string(c.start).substr(0, 7);
    EXPECT_EQ(std::string(buf), want);
    for (size_t i = 8; i < sizeof buf; i++)
        ASSERT_EQ(buf[i], 'x') << "byte " << i;
}

TEST_P(buffer_rules, old_text_is_replaced)
{
    const text_case &c = GetParam();
    char buf[256];
    // The earlier text must be overwritten from its first byte, even on clean success, which
    // leaves an empty string.
    std::snprintf(buf, sizeof buf, "text left from an earlier call");
    uint32_t *words = nullptr;
    size_t count = 0;
    api().to_spirv(c.stage, c.source, &words, &count, buf, sizeof buf);
    api().spirv_free(words);
    EXPECT_EQ(std::string(buf).rfind(c.start, 0), 0u) << buf;
    EXPECT_EQ(std::string(buf).find("earlier call"), std::string::npos) << buf;
}

// Each text case is instantiated under its own name, as with the stage cases.
INSTANTIATE_TEST_SUITE_P(texts, buffer_rules, ::testing::ValuesIn(k_text_cases),
                         [](const ::testing::TestParamInfo<text_case> &i) { return i.param.name; });

}  // namespace
