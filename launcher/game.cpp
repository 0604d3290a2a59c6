// Game start: placeholder until the area lands.
#include "tarnwick.h"

HANDLE g_proc;
HWND g_play;
void log_exit(DWORD) {}
void play() {}
void run_tool(const wchar_t *, const wchar_t *) {}
void make_report(HWND) {}
