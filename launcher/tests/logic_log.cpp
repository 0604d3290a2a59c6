#include "logic.h"
#include "log_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LogBatch, OneLineCutsAsTheRuleSays)
{
    struct row {
        size_t held, n;
        size_t cut, len;
    } const k_rows[] = {
        {0, 6, 0, 8},
        {200000, 6, 0, 200008},        // at the limit: nothing goes
        {200001, 6, 100000, 100009},   // above it: the first half, rounded down
        {250001, 0, 125000, 125003},
        {400000, 8191, 200000, 208193},
    };
    for (const row &r : k_rows) {
        log_batch b;
        log_begin(&b, r.held);
        EXPECT_EQ(log_line(&b, r.n), 0u) << r.held << ": the edit's own text goes first";
        EXPECT_EQ(b.cut, r.cut) << r.held;
        EXPECT_EQ(b.kept, r.held - r.cut) << r.held;
        EXPECT_EQ(b.len, r.len) << r.held;
    }
}

namespace {

// Line i of a sequence: its number, then its letter up to n characters.
std::wstring line_of(size_t i, size_t n)
{
    std::wstring s = std::to_wstring(i) + L" ";
    s.resize(n, (wchar_t)(L'a' + i % 26));
    return s;
}

}  // namespace

// Lines gathered into writes of every size, from an empty log and from full ones: after each
// write the edit holds exactly what the rule leaves line by line, and the waiting text never
// holds more than the edit will.
TEST(LogBatch, GatheredWritesLeaveWhatTheRuleLeaves)
{
    struct row {
        const char *name;
        size_t first;                 // characters in the edit before the first line
        size_t count;                 // lines
        std::vector<size_t> lengths;  // line i has lengths[i % size]
    } const k_rows[] = {
        {"burst below the limit", 0, 1500, {98}},
        {"flood", 0, 30000, {26}},
        {"varied", 0, 4000, {0, 1, 7, 80, 333, 2500, 8191, 40, 12}},
        {"long lines", 0, 300, {8191}},
        {"log at the limit", 200000, 50, {70}},
        {"log just above it", 200001, 50, {70}},
        {"log far above it", 450000, 3000, {5, 300}},
    };
    const std::vector<size_t> k_batches[] = {{1}, {7}, {100}, {5000}, {1000000}, {1, 13, 500, 2, 4000, 31}};
    for (const row &r : k_rows)
        for (const std::vector<size_t> &batches : k_batches) {
            SCOPED_TRACE(std::string(r.name) + ", batches from " + std::to_string(batches[0]));
            std::wstring edit(r.first, L'=');
            log_rule rule(edit);
            std::wstring waiting;
            log_batch b;
            size_t i = 0, turn = 0;
            while (i < r.count) {
                log_begin(&b, edit.size());
                for (size_t k = 0; k < batches[turn % batches.size()] && i < r.count; k++, i++) {
                    std::wstring l = line_of(i, r.lengths[i % r.lengths.size()]);
                    size_t gone = log_line(&b, l.size());
                    ASSERT_LE(gone, waiting.size());
                    waiting.erase(0, gone);
                    waiting += l + L"\r\n";
                    rule.line(l);
                    ASSERT_EQ(b.kept + waiting.size(), b.len);
                }
                turn++;
                edit.erase(0, b.cut);
                ASSERT_EQ(edit.size(), b.kept);
                edit += waiting;
                waiting.clear();
                ASSERT_TRUE(edit == rule.log) << "after line " << i << ": " << edit.size() << " characters, "
                                              << rule.log.size() << " wanted";
            }
        }
}
