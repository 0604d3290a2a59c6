// A file (or folder) held open by another program: nothing can read it or replace it while it
// is held. The holder lets go the moment a save writes "<path>.tmp", the step before the save
// moves that file into place, so from there on only the launcher's own refusal keeps the file;
// and it tells whether a save got that far.
#pragma once

#include <windows.h>

#include <string>

namespace fixture {

class held_file {
public:
    explicit held_file(const std::wstring &path);
    ~held_file() { let_go(); }
    held_file(const held_file &) = delete;
    held_file &operator=(const held_file &) = delete;

    bool held() const { return file_ != INVALID_HANDLE_VALUE; }  // the file could be opened
    bool let_go_for_a_save() const { return seen_tmp_ != 0; }
    void let_go();  // if it still holds

private:
    static DWORD WINAPI watch(void *self);
    std::wstring tmp_;
    HANDLE file_, stop_ = 0, thread_ = 0;
    volatile LONG seen_tmp_ = 0;
};

}  // namespace fixture
