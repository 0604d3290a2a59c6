/*
 * Helpers that let a test drive Win32 windows. Waits poll a condition against a tick-count
 * deadline: pump_until also dispatches this thread's messages, for windows the test made itself,
 * while wait_until only sleeps, for windows of another thread or process. Window text is read
 * through SendMessageTimeoutW so a hung window cannot block the test. find_top finds a top-level
 * window by class, title and owning process, and msgbox_answer uses it with wait_until on a thread
 * of its own to find a dialog, copy its text and post a button press.
 */
#include "driver.h"

#include <algorithm>
#include <vector>

namespace drv {

bool pump_until(const std::function<bool()> &cond, int ms, void (*handle)(MSG *))
{
    // The deadline is checked as a signed difference, so it survives GetTickCount wrapping: with
    // end 5 and the tick count at 0xFFFFFFF0, the difference is 21 and the loop keeps waiting.
    DWORD end = GetTickCount() + ms;
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) {
            if (handle) {
                handle(&m);
            } else {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        }
        // cond is checked only after the queue is empty, so a change that a dispatched message
        // makes is seen before the next wait.
        if (cond())
            return true;
        if ((int)(end - GetTickCount()) <= 0)
            return false;
        // Returns on new input or after 10 ms, so cond is polled even when no message comes.
        MsgWaitForMultipleObjects(0, 0, FALSE, 10, QS_ALLINPUT);
    }
}

void pump_for(int ms, void (*handle)(MSG *))
{
    // A condition that never holds makes this pump for the whole ms and then return.
    pump_until([] { return false; }, ms, handle);
}

bool wait_until(const std::function<bool()> &cond, int ms)
{
    DWORD end = GetTickCount() + ms;
    while (!cond()) {
        if ((int)(end - GetTickCount()) <= 0)
            return false;
        Sleep(10);
    }
    return true;
}

// The text may change between its length and its reading: a reading that filled the buffer is
// taken again with the length the window has then.
std::wstring text(HWND w)
{
    for (int tries = 0;; tries++) {
        DWORD_PTR n = 0;
        if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &n))
            return L"";
        // Two spare characters: one for the terminator, one so that text that grew after its
        // length was asked comes back longer than n and is read again.
        std::vector<wchar_t> buf(n + 2);
        SendMessageTimeoutW(w, WM_GETTEXT, buf.size(), (LPARAM)buf.data(), SMTO_ABORTIFHUNG, 5000, nullptr);
        std::wstring t(buf.data());
        // After the eleventh reading the text is returned as read, possibly cut short.
        if (t.size() <= n || tries == 10)
            return t;
    }
}

HWND child(HWND parent, int id)
{
    return GetDlgItem(parent, id);
}

std::wstring child_text(HWND parent, int id)
{
    return text(GetDlgItem(parent, id));
}

bool enabled(HWND w)
{
    return IsWindowEnabled(w) != FALSE;
}

SIZE client_size(HWND w)
{
    RECT r;
    GetClientRect(w, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

namespace {
struct find_ctx {
    const wchar_t *cls;
    const wchar_t *title;
    DWORD pid;
    HWND found;
};

BOOL CALLBACK find_one(HWND w, LPARAM lp)
{
    find_ctx *f = (find_ctx *)lp;
    wchar_t cls[128];
    GetClassNameW(w, cls, 128);
    if (wcscmp(cls, f->cls))
        return TRUE;
    if (f->pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != f->pid)
            return TRUE;
    }
    if (f->title && text(w) != f->title)
        return TRUE;
    f->found = w;
    // FALSE stops EnumWindows at the first window that matches.
    return FALSE;
}
}  // namespace

HWND find_top(const wchar_t *cls, const wchar_t *title, DWORD pid)
{
    find_ctx f = {cls, title, pid, 0};
    EnumWindows(find_one, (LPARAM)&f);
    return f.found;
}

msgbox_answer::msgbox_answer(const wchar_t *caption, int button, int timeout_ms, DWORD pid)
    : caption_(caption), button_(button), timeout_(timeout_ms), pid_(pid ? pid : GetCurrentProcessId()),
      seen_(false)
{
    // A manual-reset event stays set, so every wait made after run has finished returns at once.
    done_ = CreateEventW(0, TRUE, FALSE, 0);
    thread_ = CreateThread(0, 0, run, this, 0, 0);
}

msgbox_answer::~msgbox_answer()
{
    // The thread reads this object's fields, so it must end first; this waits up to the timeout
    // given to the constructor.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(done_);
}

DWORD WINAPI msgbox_answer::run(void *self)
{
    msgbox_answer *a = (msgbox_answer *)self;
    HWND box = 0;
    wait_until([&] {
        box = find_top(L"#32770", a->caption_.c_str(), a->pid_);
        return box && IsWindowVisible(box);
    }, a->timeout_);
    if (box) {
        a->text_ = child_text(box, 0xFFFF);
        a->seen_ = true;
        Sleep(50);  // let the box finish its own start before it is answered
        // A WM_COMMAND with BN_CLICKED and the button's handle acts as that button's press. It is
        // posted, so this thread does not wait for the box's thread.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(a->button_, BN_CLICKED), (LPARAM)GetDlgItem(box, a->button_));
    }
    SetEvent(a->done_);
    return 0;
}

bool msgbox_answer::wait(int ms)
{
    WaitForSingleObject(done_, ms);
    // seen_ is only set before done_ is signalled; if the wait timed out, the other thread may
    // still be running.
    return seen_;
}

std::wstring msgbox_answer::message() const
{
    return text_;
}

void click(HWND button)
{
    PostMessageW(button, BM_CLICK, 0, 0);
}

bool first_box(HWND w, std::vector<HWND> &met)
{
    wchar_t cls[16];
    // The buffer of 16 holds "#32770". Comparing the owning thread with this one leaves out boxes
    // of other threads and processes.
    if (!GetClassNameW(w, cls, 16) || wcscmp(cls, L"#32770") ||
        GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId() ||
        std::find(met.begin(), met.end(), w) != met.end())
        return false;
    met.push_back(w);
    return true;
}

const wchar_t *box_icon(HWND box)
{
    struct named {
        const wchar_t *id, *name;
    } const k_icons[] = {{IDI_ERROR, L"error"},
                         {IDI_WARNING, L"warning"},
                         {IDI_INFORMATION, L"information"},
                         {IDI_QUESTION, L"question"}};
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            continue;
        // LoadIconW with no module returns the system's shared icon handles, so comparing handles
        // tells which standard icon the box shows.
        HICON shown = (HICON)SendMessageW(c, STM_GETICON, 0, 0);
        for (const named &n : k_icons)
            if (shown == LoadIconW(0, n.id))
                return n.name;
    }
    return L"none";
}

void *swap_import(void **slot, void *to)
{
    DWORD old;
    void *was = *slot;
    // The import slot lives in memory that is normally read-only. It is made writable for the one
    // write, and then its old protection is put back.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = to;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return was;
}

}  // namespace drv
