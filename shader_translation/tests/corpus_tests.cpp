// Real shaders: the words must be exactly those of Debian's glslangValidator
// -V --target-env vulkan1.3 (same glslang and SPIRV-Tools versions), made by
// make_reference.sh before these tests run. The corpus's shaders are there only
// when the build found the corpus; glslang's own test shaders come with the deps; the
// deeply nested ones are made with the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string k_reference = TROV_REFERENCE;

std::string reference_of(const char *set, const std::string &shader)
{
    return k_reference + "/" + set + "/" + base_name(shader) + ".spv";
}

// A sum of n terms nests n levels deep in glslang's syntax tree, and its translation
// takes stack in proportion: glslangValidator crashes on 1,500 terms with a 1 MB stack.
// make_reference.sh writes these shaders and the words that glslangValidator made for them
// with its stack raised. A game translates on worker threads, which have 1 MB on Windows.
TEST(deep_nesting, long_sums_from_a_thread_with_a_1_mb_stack_give_glslang_validator_words)
{
    for (int terms : {1500, 5000}) {
        const std::string f = k_reference + "/deep/sum-" + std::to_string(terms) + ".frag";
        SCOPED_TRACE(base_name(f));
        std::string src;
        std::vector<uint32_t> want;
        ASSERT_TRUE(read_file(f, &src));
        ASSERT_TRUE(read_words(f + ".spv", &want)) << "glslangValidator refused it";
        outcome o;
        bool returned = false;
        ASSERT_TRUE(on_thread_with_stack(1 << 20, [&] {
            o = compile(1, src.c_str());
            returned = true;
        }));
        ASSERT_TRUE(returned) << "the call never returned: its thread ended inside it";
        EXPECT_EQ(o.result, 1) << o.text;
        EXPECT_EQ(o.text, "");
        EXPECT_TRUE(o.words == want);
    }
}

#ifdef TROV_CORPUS
const std::string k_corpus = TROV_CORPUS;

std::string first_line(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

TEST(corpus, accepted_shaders_give_glslang_validator_words)
{
    std::vector<std::string> files = shaders_in(k_corpus);
    ASSERT_EQ(files.size(), 52u);
    for (const std::string &f : files) {
        SCOPED_TRACE(base_name(f));
        std::string src;
        std::vector<uint32_t> want;
        ASSERT_TRUE(read_file(f, &src));
        ASSERT_TRUE(read_words(reference_of("corpus", f), &want)) << "glslangValidator refused it";
        outcome o = compile(stage_of(f), src.c_str());
        EXPECT_EQ(o.result, 1) << o.text;
        EXPECT_EQ(o.text, "");
        EXPECT_EQ(o.count, want.size());
        EXPECT_TRUE(o.words == want);
    }
}

struct rejected_case {
    const char *file;
    const char *first_error;  // glslangValidator's, with string number 0 for the file name
};

const rejected_case k_rejected[] = {
    {"raylib-cross_hatching.frag",
     "ERROR: #version: ES shaders for SPIR-V require version 310 or higher"},
    {"raylib-grayscale.frag", "ERROR: 0:4: 'location' : SPIR-V requires location for user input/output "},
    {"rgp-particle_compute.comp",
     "ERROR: 0:26: 'non-opaque uniforms outside a block' : not allowed when using GLSL for Vulkan "},
    {"rgp-particle_vertex.vert",
     "ERROR: 0:8: 'non-opaque uniforms outside a block' : not allowed when using GLSL for Vulkan "},
    {"uvkc-matmul_tiled_fp32.comp", "ERROR: 0:10: 'WG_X' : undeclared identifier "},
};

TEST(corpus, rejected_shaders_fail_with_glslang_errors)
{
    const std::string dir = k_corpus + "/rejected";
    ASSERT_EQ(shaders_in(dir).size(), sizeof k_rejected / sizeof k_rejected[0]);
    for (const rejected_case &c : k_rejected) {
        SCOPED_TRACE(c.file);
        const std::string f = dir + "/" + c.file;
        std::string src;
        std::vector<uint32_t> unused;
        ASSERT_TRUE(read_file(f, &src));
        EXPECT_FALSE(read_words(reference_of("rejected", f), &unused)) << "glslangValidator took it";
        outcome o = compile(stage_of(f), src.c_str());
        EXPECT_EQ(o.result, 0);
        EXPECT_TRUE(o.words_null);
        EXPECT_EQ(o.count, 0u);
        EXPECT_EQ(first_line(o.text), c.first_error);
        EXPECT_NE(o.text.find("compilation errors.  No code generated."), std::string::npos) << o.text;
    }
}

// The stand-alone spirv-val, without --scalar-block-layout, refuses this module's
// scalar-layout storage buffer. glslang hands the validator the scalar block
// layout option whenever the shader uses that layout, so the library's own
// validation finds nothing and the words are returned with an empty text.
TEST(corpus, scalar_layout_module_passes_the_library_validation)
{
    const std::string f = k_corpus + "/invalid-spirv/kvs-rayquery_morpheus.frag";
    std::string src, verdict;
    std::vector<uint32_t> want;
    ASSERT_TRUE(read_file(f, &src));
    ASSERT_TRUE(read_words(reference_of("invalid-spirv", f), &want));
    ASSERT_TRUE(read_file(reference_of("invalid-spirv", f) + ".spirv-val", &verdict));
    EXPECT_NE(verdict.rfind("0\n", 0), 0u) << "spirv-val accepted it: " << verdict;
    EXPECT_NE(verdict.find("must follow relaxed storage buffer layout rules"), std::string::npos) << verdict;

    outcome o = compile(1, src.c_str());
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.text, "");
    EXPECT_TRUE(o.words == want);
}
#endif

#ifdef TROV_GLSLANG_TESTS
// glslangValidator parses the source in one go; the C interface that the library
// uses parses the text that glslang_shader_preprocess produced, and glslang 12's
// preprocessed text is not always the same program.
struct known_difference {
    const char *file;
    const char *why;
};

const known_difference k_known_differences[] = {
    {"spv.debugPrintf.frag", "escape sequences in string literals come out of the preprocessor resolved, "
                             "and the parse then refuses the raw characters"},
    {"spv.invariantAll.vert", "the preprocessed text writes a #pragma's tokens without spaces, so "
                              "'#pragma STDGL invariant(all)' is lost and no Invariant decorations are made"},
};

const known_difference *known_difference_of(const std::string &file)
{
    for (const known_difference &k : k_known_differences) {
        if (file == k.file)
            return &k;
    }
    return nullptr;
}

// glslang's own Test/ folder: every vertex, fragment and compute shader that
// glslangValidator accepts. Shaders with #include would be left out (glslangValidator
// resolves them beside the file, the library has no file); none is accepted today.
TEST(glslang_test_folder, accepted_shaders_give_glslang_validator_words)
{
    size_t compared = 0, differing = 0;
    for (const std::string &f : shaders_in(TROV_GLSLANG_TESTS)) {
        std::string src;
        std::vector<uint32_t> want;
        if (!read_words(reference_of("glslang-test", f), &want))
            continue;
        ASSERT_TRUE(read_file(f, &src));
        if (src.find("#include") != std::string::npos)
            continue;
        SCOPED_TRACE(base_name(f));
        outcome o = compile(stage_of(f), src.c_str());
        compared++;
        if (const known_difference *k = known_difference_of(base_name(f))) {
            EXPECT_FALSE(o.result == 1 && o.words == want) << "now identical; was known to differ: " << k->why;
            differing++;
            continue;
        }
        EXPECT_EQ(o.result, 1) << o.text;
        EXPECT_TRUE(o.words == want);
    }
    std::printf("glslang Test/: %zu shaders accepted by glslangValidator, %zu identical, %zu known to differ\n",
                compared, compared - differing, differing);
    EXPECT_GT(compared, 200u);
}
#endif

}  // namespace
