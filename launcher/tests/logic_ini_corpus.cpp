// Real-world INI files: round trip byte for byte, rewriting keys that exist, adding keys to each section.
#include "logic.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

struct corpus_file {
    std::string name, bytes;
};

std::vector<corpus_file> load_corpus()
{
    std::vector<corpus_file> out;
    std::string dir = std::string(TARNWICK_CORPUS) + "/ini/";
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // A name must have at least one character before ".ini", so a bare ".ini" entry is
        // skipped.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ini"))
            continue;
        FILE *f = fopen((dir + name).c_str(), "rb");
        if (!f)
            continue;
        std::string bytes;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        fclose(f);
        out.push_back({name, bytes});
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const corpus_file &a, const corpus_file &b) { return a.name < b.name; });
    return out;
}

const std::vector<corpus_file> &corpus()
{
    // The corpus is loaded once, on first use, and shared by every test.
    static const std::vector<corpus_file> k_files = load_corpus();
    return k_files;
}

std::vector<std::string> lines_of(const ini_doc &d)
{
    // The lines are copied as strings so that whole documents can be compared and searched.
    return std::vector<std::string>(d.lines, d.lines + d.count);
}

std::string lower(std::string s)
{
    // Only ASCII letters are lowered, which is all the section and key comparisons below rely on.
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

// Section names as the document sees them, and the keys of each (by the current section of each line).
struct doc_names {
    std::set<std::string> sections;                          // lower-cased
    std::vector<std::pair<std::string, std::string>> keys;   // (lower-cased section, key as spelled)
};

doc_names names_of(const ini_doc &d, int cut)
{
    // The lines are walked in order: each header makes its lower-cased name current, and each key
    // line is recorded under the current section. Keys before any header get the empty section.
    // The same cut as the test's is passed so that line_kv judges lines the same way.
    doc_names n;
    std::string cur;
    for (int i = 0; i < d.count; i++) {
        char name[128], key[64];
        int vs, ve;
        if (ini_header(d.lines[i], name)) {
            cur = lower(name);
            n.sections.insert(cur);
        } else if (line_kv(d.lines[i], cut, key, &vs, &ve)) {
            n.keys.emplace_back(cur, key);
        }
    }
    return n;
}

// Where a new key can go: each section whose header fits the parser, and "" for the whole document.
std::vector<std::string> targets_of(const doc_names &names)
{
    std::vector<std::string> out;
    for (const std::string &s : names.sections)
        if (s.size() <= 120)
            out.push_back(s);
    out.push_back("");
    return out;
}

}  // namespace

TEST(IniCorpus, EveryFileRoundTrips)
{
    // A floor of 30 files stops an empty or wrong corpus path from passing silently.
    ASSERT_GE(corpus().size(), 30u);
    for (const corpus_file &f : corpus()) {
        ini_doc d;
        ASSERT_TRUE(ini_parse(&d, f.bytes.data(), f.bytes.size()));
        // None of the real files may set keep, and each must join back to identical bytes.
        EXPECT_EQ(d.keep, 0) << f.name;
        size_t n = 0;
        char *b = ini_join(&d, &n);
        EXPECT_TRUE(std::string(b, n) == f.bytes) << f.name;
        free(b);
        ini_free(&d);
    }
}

// Setting a key that exists rewrites the lines that hold it and nothing else.
TEST(IniCorpus, SettingAnExistingKeyRewritesOnlyItsLines)
{
    const char *value = "tarnwick-42";
    int checked = 0;
    for (const corpus_file &f : corpus()) {
        for (int cut = 0; cut < 2; cut++) {
            ini_doc base;
            ASSERT_TRUE(ini_parse(&base, f.bytes.data(), f.bytes.size()));
            doc_names names = names_of(base, cut);
            std::set<std::pair<std::string, std::string>> done;
            for (const auto &sk : names.keys) {
                // Each (section, key) pair, key compared without case, is set only once; a repeat
                // would rewrite the same lines again.
                if (!done.insert({sk.first, lower(sk.second)}).second)
                    continue;
                const char *section = sk.first.empty() ? nullptr : sk.first.c_str();
                ini_doc d;
                ASSERT_TRUE(ini_parse(&d, f.bytes.data(), f.bytes.size()));
                // Every set starts from a fresh parse, so the changes from earlier keys cannot
                // leak into this one.
                ini_set(&d, section, sk.second.c_str(), cut, value);
                // Rewriting an existing key neither adds nor removes lines.
                ASSERT_EQ(d.count, base.count) << f.name << " " << sk.second;
                std::string cur;
                int rewritten = 0;
                for (int i = 0; i < d.count; i++) {
                    const char *old = base.lines[i];
                    char name[128], key[64];
                    int vs, ve;
                    if (ini_header(old, name))
                        cur = lower(name);
                    // The expected result is recomputed from the untouched base. A non-header line
                    // is in scope when no section was named or the current section matches, and
                    // only its value bytes vs to ve change. So a key found before any header, set
                    // with a null section, is rewritten in every section that holds it.
                    bool in_scope = !ini_header(old, name) && (!section || cur == sk.first);
                    if (in_scope && line_kv(old, cut, key, &vs, &ve) && lower(key) == lower(sk.second)) {
                        std::string want = std::string(old, vs) + value + (old + ve);
                        EXPECT_EQ(want, d.lines[i]) << f.name << " line " << i;
                        rewritten++;
                    } else {
                        EXPECT_STREQ(old, d.lines[i]) << f.name << " line " << i;
                    }
                }
                EXPECT_GE(rewritten, 1) << f.name << " " << sk.second;
                char out[64];
                // The lookup must return the new value.
                EXPECT_TRUE(ini_get(&d, section, sk.second.c_str(), cut, out, 64));
                EXPECT_STREQ(out, value) << f.name << " " << sk.second;
                checked++;
                ini_free(&d);
            }
            ini_free(&base);
        }
    }
    // checked counts every set carried out for both cut settings, so a corpus yielding few keys
    // fails here.
    EXPECT_GT(checked, 1000);
}

// A key new to a section adds exactly one line; the file's other lines stay as they were,
// except that a missing final line end is supplied when the line goes at the very end.
TEST(IniCorpus, SettingANewKeyInEachSectionInsertsOneLine)
{
    for (const corpus_file &f : corpus()) {
        ini_doc base;
        ASSERT_TRUE(ini_parse(&base, f.bytes.data(), f.bytes.size()));
        doc_names names = names_of(base, 1);
        for (const std::string &s : targets_of(names)) {
            const char *section = s.empty() ? nullptr : s.c_str();
            ini_doc d;
            ASSERT_TRUE(ini_parse(&d, f.bytes.data(), f.bytes.size()));
            ini_set(&d, section, "tarnwick_new_key", 1, "1");
            std::vector<std::string> now = lines_of(d), old = lines_of(base);
            // The added line carries a CR in a CRLF-style document, since every line keeps its own
            // CR.
            std::string want = std::string("tarnwick_new_key = 1") + (d.crlf ? "\r" : "");
            auto at = std::find(now.begin(), now.end(), want);
            ASSERT_NE(at, now.end()) << f.name << " [" << s << "]";
            now.erase(at);
            const std::string &last = old.back();
            // Two extra slots mean the key went at the end of a file whose last line had no end.
            // That line was ended, which added the empty final slot. For example ["a = 1"] becomes
            // ["a = 1\r", "", new line] before the erase.
            if (now.size() == old.size() + 1) {
                // the line went at the end of a file without a final line end
                ASSERT_FALSE(last.empty()) << f.name;
                EXPECT_EQ(now.back(), "");
                now.pop_back();
                // The former last line must now end in CR in CRLF style unless it already did; it
                // is put back as it was before the final comparison.
                std::string ended = last + (d.crlf && last.back() != '\r' ? "\r" : "");
                EXPECT_EQ(now.back(), ended) << f.name;
                now.back() = last;
            }
            EXPECT_TRUE(now == old) << f.name << " [" << s << "]";
            char out[8];
            EXPECT_TRUE(ini_get(&d, section, "tarnwick_new_key", 1, out, 8));
            ini_free(&d);
        }
        ini_free(&base);
    }
}

// The real files that begin with a UTF-8 byte-order mark read and take keys just as the same
// files without the mark do, and keep the mark at their head.
TEST(IniCorpus, MarkedFilesWorkAsWithoutTheMark)
{
    const std::string mark = "\xEF\xBB\xBF";
    int marked = 0;
    for (const corpus_file &f : corpus()) {
        // compare returns nonzero when the first three bytes are not the mark, so unmarked files
        // are skipped.
        if (f.bytes.compare(0, 3, mark))
            continue;
        marked++;
        const std::string bare = f.bytes.substr(3);
        ini_doc plain, d;
        ASSERT_TRUE(ini_parse(&plain, bare.data(), bare.size()));
        ASSERT_TRUE(ini_parse(&d, f.bytes.data(), f.bytes.size()));
        doc_names names = names_of(plain, 1);
        // Keys come from the unmarked parse, so a key on the first line is still looked up in the
        // marked document, where the mark sits before it.
        ASSERT_FALSE(names.keys.empty()) << f.name;
        for (const auto &sk : names.keys) {
            const char *section = sk.first.empty() ? nullptr : sk.first.c_str();
            char want[64] = "", got[64] = "";
            ASSERT_TRUE(ini_get(&plain, section, sk.second.c_str(), 1, want, 64));
            EXPECT_TRUE(ini_get(&d, section, sk.second.c_str(), 1, got, 64)) << f.name << " [" << sk.first << "] "
                                                                              << sk.second;
            EXPECT_STREQ(got, want) << f.name << " [" << sk.first << "] " << sk.second;
        }
        ini_free(&plain);
        ini_free(&d);
        for (const std::string &s : targets_of(names)) {
            const char *section = s.empty() ? nullptr : s.c_str();
            // plain and d are parsed again for each target, and each was freed before the new
            // parse.
            ASSERT_TRUE(ini_parse(&plain, bare.data(), bare.size()));
            ASSERT_TRUE(ini_parse(&d, f.bytes.data(), f.bytes.size()));
            ini_set(&plain, section, "tarnwick_new_key", 1, "1");
            ini_set(&d, section, "tarnwick_new_key", 1, "1");
            size_t n = 0, m = 0;
            char *want = ini_join(&plain, &n), *got = ini_join(&d, &m);
            // The marked file must become the unmarked result with the mark put back in front.
            EXPECT_TRUE(std::string(got, m) == mark + std::string(want, n)) << f.name << " [" << s << "]";
            free(want);
            free(got);
            ini_free(&plain);
            ini_free(&d);
        }
    }
    // At least 5 marked files must exist, or the test would prove nothing.
    EXPECT_GE(marked, 5);
}
