// Tool window frame: placeholder until the area lands.
#include "tarnwick.h"

HWND g_kwin, g_hwin, g_mwin;
int g_kcap = -1;
void kassign(unsigned) {}
void keys_window() {}
void hdr_window() {}
void mods_window() {}
