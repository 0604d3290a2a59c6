// Game start: placeholder until the area lands.
#include "tarnwick.h"

HANDLE g_proc;
HWND g_play;
void log_exit(DWORD) {}
