// Build view: placeholder until the view lands.
#include "tarnwick.h"

HANDLE g_bproc, g_bjob;
HWND g_status;
HWND g_tip;

void bview_create() {}
void bview_command(int, int, HWND) {}
void bview_clock() {}
void bview_drop(HDROP d) { DragFinish(d); }
void bview_line(const wchar_t *) {}
void bview_done(DWORD) {}
void bview_color(HWND, COLORREF *, COLORREF *, HBRUSH *) {}
