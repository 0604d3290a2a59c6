// A log edit's limit taken literally, one line at a time over a whole text: before each line, a
// log of more than 200,000 characters loses its first half (rounded down); then the line and a
// CR LF are added. The tests hold the launcher's gathered writes against it.
#pragma once

#include <string>
#include <vector>

struct log_rule {
    std::wstring log;               // as it stands after the last line
    std::wstring all;               // everything ever added, the first text included
    std::vector<size_t> from, len;  // after line i the log is all.substr(from[i], len[i])
    size_t gone = 0;

    explicit log_rule(const std::wstring &first = std::wstring()) : log(first), all(first) {}

    void line(const std::wstring &text)
    {
        if (log.size() > 200000) {
            size_t half = log.size() / 2;
            log.erase(0, half);
            gone += half;
        }
        log += text + L"\r\n";
        all += text + L"\r\n";
        from.push_back(gone);
        len.push_back(log.size());
    }

    std::wstring after(size_t i) const { return all.substr(from[i], len[i]); }
};
