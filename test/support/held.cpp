/*
 * Blocks another opener of a file or folder by holding it with no sharing, and starts a thread
 * that looks every 2 ms for "<path>.tmp". When that file appears the thread closes the handle
 * itself and sets seen_tmp_. let_go stops the thread through the event, joins it, and only then
 * closes whatever handle the thread left.
 */
#include "held.h"

namespace fixture {

held_file::held_file(const std::wstring &path) : tmp_(path + L".tmp")
{
    // no sharing at all; a folder opens too
    file_ = CreateFileW(path.c_str(), GENERIC_READ, 0, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (file_ == INVALID_HANDLE_VALUE)
        return;
    stop_ = CreateEventW(0, TRUE, FALSE, 0);
    thread_ = CreateThread(0, 0, watch, this, 0, 0);
}

void held_file::let_go()
{
    if (thread_) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(stop_);
        thread_ = stop_ = 0;
    }
    // After the join seen_tmp_ is final, so the handle is closed by exactly one of the two
    // threads.
    if (!seen_tmp_ && file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

DWORD WINAPI held_file::watch(void *self)
{
    held_file *h = (held_file *)self;
    while (WaitForSingleObject(h->stop_, 2) == WAIT_TIMEOUT) {
        if (GetFileAttributesW(h->tmp_.c_str()) != INVALID_FILE_ATTRIBUTES) {
            CloseHandle(h->file_);
            InterlockedExchange(&h->seen_tmp_, 1);
            break;
        }
    }
    return 0;
}

}  // namespace fixture
