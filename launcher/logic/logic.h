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

// ---- INI line document: the byte operations (ini.cpp; the file side is inidoc.cpp) ----

// One INI file as its lines, split at LF; a CR before the LF stays in its line, so joining the
// lines with LF gives the file's bytes back. Created lines end with CR when crlf is 1.
struct ini_doc {
    char **lines;  // each separately allocated, NUL-terminated
    int count;     // a loaded document has at least one line
    int cap;       // slots in lines; 0 while there is no array
    int crlf;
    // 1: this document must never replace the file it came from, and ini_save refuses it.
    // ini_load sets it when the file exists but cannot be read (locked, no permission) or holds
    // NUL bytes (text of another encoding), and any operation sets it when memory runs out,
    // since the lines are then no longer the file's.
    int keep;
};

void ini_init(ini_doc *doc);                               // the empty record: no lines, crlf 1
void ini_insert(ini_doc *doc, int index, const char *text);  // a copy of text as line index
void ini_free(ini_doc *doc);                               // every line and the array; back to empty
// Splits a file's bytes into an empty document and finds its line-end style. Bytes holding a
// NUL give one empty line and keep set. Returns 0 only when memory ran out.
int ini_parse(ini_doc *doc, const char *bytes, size_t size);
// The file's bytes: the lines joined with LF (malloc'd, NUL after the last byte; null when out of memory).
char *ini_join(const ini_doc *doc, size_t *size);
int ini_blank(const char *line);                          // only spaces, tabs and CR, or empty
// 1 when line is a section header; name gets what stands between "[" and "]" (at most 127 bytes)
int ini_header(const char *line, char name[128]);
// 1 when line is a key line: its key (at most 63 bytes) into key_out and the value's offsets
int line_kv(const char *line, int cut_comments, char key_out[64], int *value_start, int *value_end);
// The value of key in section (null: the whole document); the last match wins. 0 when absent.
int ini_get(const ini_doc *doc, const char *section, const char *key, int cut_comments, char *out,
            int out_size);
// Rewrites every line of key in scope in place, or adds one key line (and the section if needed).
void ini_set(ini_doc *doc, const char *section, const char *key, int cut_comments, const char *value);
void ensure_eol(ini_doc *doc);                             // the file ends with a line end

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
