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

// ---- runner: output lines, argument quoting, posting (runner_logic.cpp) ----

enum { line_max = 8191 };  // bytes of one output line; longer lines are cut into pieces of this size
struct line_acc {
    char buf[line_max + 1];
    size_t len;
};
typedef void (*line_fn)(const char *line, void *ctx);
// Assembles output bytes into lines: CR dropped anywhere, LF ends a line, a full buffer ends it
// before the next byte. emit gets each finished line NUL-terminated.
void line_feed(line_acc *a, const char *data, size_t n, line_fn emit, void *ctx);
// At the end of the output: a non-empty unfinished line is emitted too.
void line_finish(line_acc *a, line_fn emit, void *ctx);
// arg in double quotes by the Windows rules (backslashes before a quote doubled, inner quotes
// escaped), so the child's parser reads back exactly arg; returns the length, 0 when cap is too small
size_t arg_quote(wchar_t *out, size_t cap, const wchar_t *arg);
// Posts through post until it succeeds; after a failure pauses and tries again while alive holds.
// Returns 1 when posted, 0 when given up because the receiver is gone.
int post_retry(int (*post)(void *ctx), int (*alive)(void *ctx), void (*pause)(void *ctx), void *ctx);

// ---- build view: steps, progress, dump folder, compile.log, texts (build_logic.cpp) ----

enum { step_pending, step_running, step_done, step_failed };
enum { step_count = 10, weight_total = 269 };
extern const int k_step_weight[step_count];
extern const wchar_t *const k_step_name[step_count];
// A line of the build script is a step line when it starts "[n/10]" (n 1..10, numbers read as wcstol
// reads them). Returns 0 for any other line; else the step in *n and its new state in *state,
// -1 when the line names none of ": FAILED", ": ok", " ...".
int step_parse(const wchar_t *line, int *n, int *state);
// Puts step n (1..10) into state; a running step completes the earlier pending ones.
// Returns the bit mask (bit i for step i+1) of the labels to show again.
unsigned step_apply(int *states, int n, int state);
// Progress bar position 0..1000 from the step states and step 7's per mille.
int progress_pos(const int *states, int compile);
// "glyph   name" of step i (0-based) in state, into out of 96 characters
void step_label(wchar_t *out, int i, int state);

enum { dump_cap = 260, dump_path_cap = 292 };
// The path edit's text trimmed: leading blanks and quotes dropped; trailing blanks, quotes and
// backslashes dropped while more than 3 characters remain (a drive root keeps its backslash).
void dump_trim(const wchar_t *text, wchar_t *out);
enum { dump_none, dump_missing, dump_exefs, dump_romfs, dump_nomain, dump_noromfs, dump_good };
// Which check text a trimmed dump folder gets; kind(path) is -1 when nothing is there, 0 for a
// file, 1 for a folder.
int dump_verdict(const wchar_t *dump, int (*kind)(const wchar_t *path));
extern const wchar_t *const k_dump_text[dump_good + 1];
// The "dump" value of setup_state.json's bytes (NUL-terminated) decoded into out (dump_cap).
// Returns 0 when the key is not there (out untouched).
int dump_decode(const char *json, wchar_t *out);
// The per mille of the last counter line "[done/total" in a tail of compile.log; 0 when the
// tail holds none (per mille untouched).
int compile_permille(const char *tail, int *permille);
// Status texts of a running build and of its end; elapsed in milliseconds.
void clock_text(wchar_t *out, size_t cap, uint32_t elapsed, int compiling, int permille);
void done_text(wchar_t *out, size_t cap, uint32_t elapsed, int ok);
