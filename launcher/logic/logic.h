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

// ---- keys window: key names, bindings, mouse settings (keys_logic.cpp) ----

// A key code is a Windows virtual-key code, 0 for no key; mouse buttons are 1, 2, 4, 5, 6.
struct vk_name_row {
    unsigned vk;
    const char *name;      // INI key name
    const wchar_t *text;   // shown on a slot
};
struct key_row {
    const char *key;       // INI key under [keyboard]
    const wchar_t *label;  // the action's name in the window
    const char *def;       // default binding
};
extern const vk_name_row k_vkn[23];
extern const key_row k_krow[24];

unsigned kvk1(const char *name);           // INI key name to code; 0 for none or unknown
void kname(unsigned code, char *out);       // code to INI key name; out holds 16 bytes
void kshow(unsigned code, wchar_t *out);    // code to display text; out holds 48 characters
// a binding value ("W", "MOUSE2, ENTER", "none, Q") to its two codes
void kparse(const char *value, unsigned codes[2]);
// two codes to a binding value ("none" when both are 0); out holds 64 bytes
void kvalue(const unsigned codes[2], char *out);
// binds code to slot (2 * row + column) of kv, taking it from every other slot; returns
// the last row (in row, then column order) that lost it, -1 when none
int kmove(unsigned kv[24][2], int slot, unsigned code);
int kcam_on(const char *value);             // mouse_camera: only off, no (any case) and 0 are off
int kinv_on(const char *value);             // mouse_invert_y: only on, yes (any case) and 1 are on
int ksens_tenths(const char *value);        // mouse_sensitivity in tenths, not clamped; 10 unless above 0
void ksens_text(int tenths, char *out);     // "%.1f" of tenths / 10; out holds 16 bytes

// ---- HDR window: stored values and the game's "hdr: " lines (hdr_logic.cpp) ----
#include <stdio.h>

extern const char *const k_hmode[4];        // INI value of each mode, by combo index
int hdr_mode(const char *value);            // combo index of a stored hdr value; 0 when unknown
int hdr_num(const char *text);              // the leading digits as an integer (saturating), 0 when none
int hdr_expand(const char *value);          // hdr_expand limited to 0..100
// 0 when SDR white (0 or 80..500) and peak (0 or 400..10000) are accepted,
// else 1 for a refused white (judged first) or 2 for a refused peak
int hdr_check(int white, int peak);
// the last line piece (as fgets reads pieces of at most 599 bytes) beginning with "hdr: "
// and holding no "SELFTEST": its text after the prefix up to its first CR or LF goes to out
// (600 bytes) and 1 is returned; 0 when there is none
int hdr_last(FILE *f, char *out);
