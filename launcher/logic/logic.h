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

// ---- game start: exit line and command lines (game_logic.cpp) ----

// what the game's exit code means, in the English of the log
const char *exit_meaning(uint32_t code);
// the line appended to the game's log after a run of ms milliseconds, framed by CR LF before
// and after; returns its length in bytes (no NUL counted), 0 when it does not fit in n
int exit_line(char *out, size_t n, uint64_t ms, uint32_t code);
// The command lines below return 1, or 0 with out emptied when the text does not fit in n.
// the game with its converted program: both paths quoted
int game_cmdline(wchar_t *out, size_t n, const wchar_t *game, const wchar_t *elf);
// a console that titles itself, runs the game with a tool flag and waits for a key
int tool_cmdline(wchar_t *out, size_t n, const wchar_t *shell, const wchar_t *title, const wchar_t *game,
                 const wchar_t *args);
// the report script, isolated from the user's site packages
int report_cmdline(wchar_t *out, size_t n, const wchar_t *python, const wchar_t *root);
