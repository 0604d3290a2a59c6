// Pure logic of the launcher: text in, text out, numbers in, numbers out. No window
// handles and no <windows.h>, so all of it also builds and is tested natively.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- start-up: layout DPI, command line, banner art (startup_logic.cpp) ----

// a * b / c with a 64-bit product, rounded to nearest (halves away from zero), -1 when c is 0
int mul_div(int a, int b, int c);
// the TARNWICK_LAUNCHER_DPI value: its leading integer when it lies in 48..960, else 0
int dpi_parse(const wchar_t *value);
// lowers dpi to the largest layout DPI at which a client of cw x ch (at 96 DPI) fits availw x availh
int dpi_fit(int dpi, int availw, int availh, int cw, int ch);
// "--build" anywhere in the command line, case-sensitive
int has_build_flag(const wchar_t *cmdline);
// the band of a pw x ph picture that becomes the banner
void banner_band(int pw, int ph, int *top, int *height);
// eases the lower rows of a 32-bit top-down picture (B, G, R, x per pixel) into the background
void banner_fade(uint8_t *pixels, int width, int height, int stride);
