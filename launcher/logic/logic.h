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
// "--build" anywhere in the arguments (never the program's own path), case-sensitive
int has_build_flag(const wchar_t *args);
// The fixed paths the launcher forms below the project root, relative to it. Each is formed from
// its entry here (below_root), so the start-up check of the root's length covers them all. Names
// known only at run time (<ini>.tmp, the profile files, the seed's own files) are formed with fit
// in buffers of their own, and a name that does not fit there is refused, never cut.
enum root_path {
    rp_setup, rp_build, rp_config, rp_graphics, rp_controllers, rp_mods_ini, rp_profiles, rp_mods,
    rp_game, rp_dll, rp_elf, rp_target, rp_romfs, rp_fonts, rp_python, rp_art, rp_icon, rp_state,
    rp_logs, rp_compile_log, rp_play, rp_userdata, rp_user_save, rp_stdout, rp_seed, rp_seed_save,
    rp_report, rp_count
};
extern const wchar_t *const k_root_paths[rp_count];
// the longest root, in characters, below which every entry of k_root_paths fits (root, a
// backslash, the entry and the NUL) in a buffer of cap characters
int root_limit(size_t cap);
// path (a full path as the system gives it: drive, network or already extended) in the
// extended-length form, which names files past MAX_PATH: as fit returns, and 0 for any other path
int long_form(wchar_t *out, size_t n, const wchar_t *path);
// the band of a pw x ph picture that becomes the banner
void banner_band(int pw, int ph, int *top, int *height);
// eases the lower rows of a 32-bit top-down picture (B, G, R, x per pixel) into the background
void banner_fade(uint8_t *pixels, int width, int height, int stride);

// ---- INI line document: the byte operations (ini.cpp; the file side is inidoc.cpp) ----

// One INI file as its lines, split at LF; a CR before the LF stays in its line, so the mark
// (when there is one) and the lines joined with LF give the file's bytes back. Created lines
// end with CR when crlf is 1.
struct ini_doc {
    char **lines;  // each separately allocated, NUL-terminated
    int count;     // a loaded document has at least one line
    int cap;       // slots in lines; 0 while there is no array
    int crlf;
    // 1: the file begins with the UTF-8 byte-order mark EF BB BF that many editors write. It is
    // kept here rather than in the first line, so that line's header or key reads as written,
    // and it is written back at the head of the file.
    int bom;
    // 1: this document must never replace the file it came from, and ini_save refuses it.
    // ini_load sets it when the file exists but cannot be read (locked, no permission) or holds
    // NUL bytes (text of another encoding), and any operation sets it when memory runs out,
    // since the lines are then no longer the file's.
    int keep;
};

void ini_init(ini_doc *doc);                               // the empty record: no lines, crlf 1, no mark
void ini_insert(ini_doc *doc, int index, const char *text);  // a copy of text as line index
void ini_free(ini_doc *doc);                               // every line and the array; no lines left
// 3 when bytes begin with the UTF-8 byte-order mark, else 0: the mark is no part of the first line
size_t utf8_mark(const char *bytes, size_t size);
// Splits a file's bytes into an empty document and finds its line-end style. Bytes holding a
// NUL give one empty line and keep set. Returns 0 only when memory ran out.
int ini_parse(ini_doc *doc, const char *bytes, size_t size);
// The file's bytes: the mark, then the lines joined with LF (malloc'd, NUL after the last byte;
// null when out of memory).
char *ini_join(const ini_doc *doc, size_t *size);
// The same bytes a piece at a time, from where at points (start at {0, 0}): fills buf and
// returns how many bytes it wrote, fewer than size only at the end.
struct ini_cursor {
    int line;
    size_t offset;
};
size_t ini_bytes(const ini_doc *doc, ini_cursor *at, char *buf, size_t size);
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

// ---- runner: output lines, argument quoting, posting, the log limit (runner_logic.cpp) ----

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

// A log edit's limit: before each line, an edit holding more than log_max characters loses the
// first half of them (rounded down); whatever line the cut falls into loses its beginning.
enum { log_max = 200000 };
// Lines gathered for one write of a log edit, cut as that rule would cut them line by line: the
// write first removes the edit's first cut characters, then adds the waiting text.
struct log_batch {
    size_t kept;  // the edit's last characters that stay
    size_t cut;   // the edit's first characters that go
    size_t len;   // what the edit holds after the write: kept, then the waiting text
};
// A batch for an edit holding held characters, with nothing waiting yet.
void log_begin(log_batch *b, size_t held);
// A line of n characters joins the waiting text with its CR LF, after the rule's cut, which takes
// the edit's characters first. Returns how many characters go from the front of the waiting text.
size_t log_line(log_batch *b, size_t n);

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
// The path edit's text trimmed into out (dump_cap): leading blanks and quotes dropped; trailing
// blanks, quotes and backslashes dropped while more than 3 characters remain (a drive root keeps
// its backslash). 0, with out emptied, when what is left does not fit: it is never cut.
int dump_trim(const wchar_t *text, wchar_t *out);
enum { dump_none, dump_missing, dump_exefs, dump_romfs, dump_nomain, dump_noromfs, dump_good };
// Which check text a trimmed dump folder gets; kind(path) is -1 when nothing is there, 0 for a
// file, 1 for a folder.
int dump_verdict(const wchar_t *dump, int (*kind)(const wchar_t *path));
extern const wchar_t *const k_dump_text[dump_good + 1];
// The "dump" value of setup_state.json's bytes (NUL-terminated) decoded into out (dump_cap).
// Returns 0 when the key is not there or its value does not fit (out untouched).
int dump_decode(const char *json, wchar_t *out);
// The per mille of the last counter line "[done/total" in a tail of compile.log; 0 when the
// tail holds none (per mille untouched).
int compile_permille(const char *tail, int *permille);
// Status texts of a running build and of its end; elapsed in milliseconds.
void clock_text(wchar_t *out, size_t cap, uint32_t elapsed, int compiling, int permille);
void done_text(wchar_t *out, size_t cap, uint32_t elapsed, int ok);

// ---- settings model: texts of the settings rows (settings_logic.cpp; the rows are settings.cpp's) ----

enum setting_kind { kind_combo, kind_int, kind_slider, kind_check };

struct setting_opt {
    const char *value;     // written to the INI file
    const wchar_t *text;   // shown in the list
};

// leading blanks, a sign and decimal digits; 0 when there are none; saturates far out of range
int int_lead(const char *text);
// the leading decimal number (sign, digits, fraction, exponent); 0 when there is none
double num_lead(const char *text);
// the option a stored text selects, by the row's key: a few spellings of its own, then the values
int opt_pick(const char *key, const setting_opt *opts, int nopts, int fallback, const char *text);
// a check box row's state from its stored text
int check_on(const char *key, const char *text);
int slider_last(double min, double max, double step);          // the trackbar's last position
int slider_pos(double value, double min, double step, int last);  // nearest position, within 0..last
// value label of a slider row ("1.00x   (1280 x 720)", "60 fps", "10 %")
void slider_text(const char *key, double value, wchar_t *out, int out_size);
// the INI text of a slider value ("1.5", "0.20", "90")
void slider_ini(const char *key, double value, char out[64]);
// [device ...] sections of controllers.ini that set a controller setting of their own
int count_devover(const ini_doc *controllers);

// ---- game start: exit line and command lines (game_logic.cpp) ----

// what the game's exit code means, in the English of the log
const char *exit_meaning(uint32_t code);
// the line appended to the game's log after a run of ms milliseconds, framed by CR LF before
// and after; returns its length in bytes (no NUL counted), 0 when it does not fit in n
int exit_line(char *out, size_t n, uint64_t ms, uint32_t code);
// Bounded wide formatting that never hands on a cut text (a cut command runs something else, a
// cut path names another file): 1, or 0 with out emptied when the text does not fit in n.
int fit(wchar_t *out, size_t n, const wchar_t *fmt, ...);
// The separator between a folder and a name below it: none after a drive's root ("X:\\"), whose
// backslash is already there, so every path below it has one backslash where the system has one.
const wchar_t *dir_sep(const wchar_t *dir);
// The command lines below return as fit does.
// the game with its converted program: both paths quoted
int game_cmdline(wchar_t *out, size_t n, const wchar_t *game, const wchar_t *elf);
// a console that titles itself, runs the game with a tool flag and waits for a key
int tool_cmdline(wchar_t *out, size_t n, const wchar_t *shell, const wchar_t *title, const wchar_t *game,
                 const wchar_t *args);
// the report script, isolated from the user's site packages
int report_cmdline(wchar_t *out, size_t n, const wchar_t *python, const wchar_t *root);
// the build script, unbuffered, with args (if any) after a space
int setup_cmdline(wchar_t *out, size_t n, const wchar_t *python, const wchar_t *root, const wchar_t *args);

// ---- mods: tree protocol, switches file keys, profiles, texts (mods_*.cpp) ----

// One mod, patch file or block of the mods tool's tree.
struct mod_entry {
    int32_t kind;       // 0 mod, 1 file, 2 block
    int32_t want;       // switch shown in the tree
    int32_t built;      // switch as the tool reported it, or as last saved
    int32_t in_file;    // blocks: 1 under @enabled, 0 under @disabled; 1 otherwise
    int32_t parent;     // index of the entry holding this one, -1 at the root
    int32_t lines;      // blocks: patch lines
    int32_t romfs;      // mods: 0 code only, 1 code and RomFS, 2 RomFS only
    char key[600];      // the tool's key, UTF-8 bytes
    wchar_t name[300];
    wchar_t warn[600];  // why the entry cannot be used; empty when it can
    wchar_t info[900];
    void *item;         // its HTREEITEM in the mods tree
};

// Entries found by key in a hash table of indices (kept by the caller's array, which may move).
struct mods_index {
    int *slot;          // -1 empty, else an entry index
    unsigned mask;      // slots - 1
    int used;
};

// The state of one reading of the tool's output.
struct mods_reader {
    mod_entry *mi;      // heap array (malloc), in the tool's order
    int mn, cap;
    int mod, file;      // current mod and file, -1 for none
    char *want;         // the caller's 80-byte signature
    wchar_t *err;       // the caller's 600-unit message
    const mod_entry *prev;  // the list before this reading, for its unsaved switches
    mods_index carry;   // changed entries of prev
    mods_index mods;    // mod entries of mi, for the info records
};

int mods_changed(const mod_entry *e);   // want differs from built
int mods_code(const mod_entry *e);      // changed, and not a RomFS-only mod

// UTF-8 to UTF-16 code units (malformed bytes become U+FFFD); 0 and an empty out when the
// text needs more than cap - 1 units.
int u8w(const char *s, size_t len, wchar_t *out, size_t cap);

void mods_read_init(mods_reader *r, const mod_entry *prev, int prevn, char *want, wchar_t *err);
void mods_read_text(mods_reader *r, const char *text);            // every record line of the output
void mods_read_line(mods_reader *r, const char *line, size_t len); // one line, without its LF
void mods_read_end(mods_reader *r);     // frees the tables; r->mi stays the caller's
// 1 when an entry of mi that prev also lists (by key, the last of them as a reading carries a
// switch) has another built switch: the switches file set it otherwise when prev was read.
int mods_moved(const mod_entry *prev, int prevn, const mod_entry *mi, int mn);

int idx_init(mods_index *x, int n);     // room for n keys; 0 when out of memory
void idx_add(mods_index *x, const mod_entry *mi, int i);
int idx_last(const mods_index *x, const mod_entry *mi, const char *key);  // highest index, -1 none
void idx_free(mods_index *x);

// The tree item's text: "! " when warned, the name, the suffix; at most 399 units.
void mods_item_text(const mod_entry *e, wchar_t *out, size_t cap);
// The value of "mods" in the text of setup_state.json, or "none" (out: 80 bytes).
void mods_built_value(const char *text, char *out);
// The tree command line (out: 1040 units); 0, with out emptied, when it does not fit.
int mods_cmdline(wchar_t *out, size_t cap, const wchar_t *python, const wchar_t *root, const wchar_t *modsdir,
                 int has_target, const wchar_t *modsini);

// A key of config\mods.ini or of a profile, in the form compared with an entry's (dst: 700 bytes).
void mods_norm(const char *src, char *dst);
// a section name that is "mods" in any case
int mods_section(const char *name);
// Applies a profile's [mods] lines to the mod entries; set (may be null) is called for each
// matched entry. Returns the number adjusted; *missing becomes 1 when a key line matched none.
int mods_profile(const char *text, size_t len, mod_entry *mi, int mn, int *missing,
                 void (*set)(mod_entry *e));

// The switches file config\mods.ini.
void mods_head(ini_doc *d);  // a new file: the eight header lines
// 0 when a key line of key would read as a header or a comment: such a switch is never written.
int mods_writable(const char *key);
// Writes every changed entry's switch that the file can hold: its key lines in [mods] rewritten,
// or a line added.
void mods_edit(ini_doc *d, const mod_entry *mi, int mn);

// Texts of the mods window.
int mods_step(const wchar_t *line);     // the index of the step a line starts, else -1
void mods_status_text(const mod_entry *mi, int mn, const char *want, const char *built, int running,
                      unsigned long elapsed, int step, int python, wchar_t *out, size_t cap);
void mods_done_text(unsigned long code, unsigned long elapsed, wchar_t *out, size_t cap);
void mods_note_text(const mod_entry *mi, int mn, const mod_entry *sel, const wchar_t *err,
                    const wchar_t *modsdir, wchar_t *out, size_t cap);
void mods_profile_text(const wchar_t *name, int adjusted, int missing, int code, wchar_t *out, size_t cap);
// Names the mods with a changed switch that mods_writable refuses; 0, out empty, when there is none.
int mods_unsaved_text(const mod_entry *mi, int mn, wchar_t *out, size_t cap);
