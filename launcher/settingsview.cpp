// Settings view: placeholder until the view lands.
#include "tarnwick.h"

int settings_changed() { return 0; }
int save_all() { return 1; }
void create_controls() {}
void sview_command(int, int, HWND) {}
void sview_hscroll(HWND) {}
void sview_color(HWND, COLORREF *, COLORREF *, HBRUSH *) {}
