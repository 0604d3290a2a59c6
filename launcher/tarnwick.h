// Declarations shared by the launcher's areas. Each area's file owns its statics;
// only what crosses files is declared here, grouped by the area that owns it.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>
#include <commctrl.h>

#include "logic/logic.h"

// ---- colours and messages shared by every window ----
const COLORREF col_bg = RGB(7, 10, 20);
const COLORREF col_panel = RGB(15, 20, 36);
const COLORREF col_field = RGB(25, 31, 52);
const COLORREF col_text = RGB(222, 228, 242);
const COLORREF col_muted = RGB(128, 142, 172);
const COLORREF col_accent = RGB(238, 206, 140);
const COLORREF col_gold = RGB(222, 178, 92);
const COLORREF col_grey = RGB(98, 108, 134);
const COLORREF col_red = RGB(240, 112, 100);
const COLORREF col_border = RGB(38, 48, 78);
const COLORREF col_head = RGB(150, 178, 226);
const COLORREF col_caption_text = RGB(200, 214, 240);

#define WM_BUILD_LINE (WM_APP + 1)
#define WM_BUILD_DONE (WM_APP + 2)
#define WM_MODS_TOGGLED (WM_APP + 3)

// Message box titles: questions carry the short one, everything else the long one.
#define TITLE_ASK L"Tarnwick"
#define TITLE_MSG L"Olvenar Tarnwick"

// ---- start-up (startup.cpp) ----
typedef BOOL(WINAPI *allow_dark_fn)(HWND, BOOL);
extern int g_dpi_sys;
extern int g_dpi;
extern allow_dark_fn p_AllowDarkModeForWindow;
extern wchar_t g_root[MAX_PATH];
extern wchar_t g_buildd[MAX_PATH];
extern wchar_t g_ini[2][MAX_PATH];
extern wchar_t g_game[MAX_PATH];
extern wchar_t g_elf[MAX_PATH];
extern wchar_t g_modsdir[MAX_PATH];
extern wchar_t g_modsini[MAX_PATH];
extern int g_mode;
extern wchar_t g_python[MAX_PATH];
extern int g_bundled;
extern HFONT g_font, g_bigfont, g_headfont, g_smallfont, g_titlefont;
extern HBRUSH g_brbg, g_brpanel, g_brfield;
extern HBITMAP g_art;
extern COLORREF g_caption;

int S(int v);                          // a 96-DPI length at the layout DPI
void dpi_init();
void dark_init();
// The root and the paths below it from the program's own folder; 0 when the folder cannot be
// asked whether it holds the project, or when the root is too deep for every fixed path below it
// to fit MAX_PATH characters.
int paths_init(const wchar_t *progdir);
// root\rel in MAX_PATH characters; 0, with out emptied, when it does not fit (never after a
// successful paths_init)
int below_root(wchar_t *out, root_path rel);
void view_choose(const wchar_t *args);  // args: the command line without the program
void python_find();
void env_clear();
void fonts_init();
void art_init();
void caption_dark(HWND w);             // the three DWM caption attributes
HWND main_create(int show);            // class, main window, icon, caption, ShowWindow
int startup(const wchar_t *progdir, const wchar_t *args);  // every step before the window; 0 as paths_init
void loop_msg(MSG *m);                 // one message the way the message loop handles it
int tarnwick_main(const wchar_t *args, int show);  // wWinMain's body; args without the program

// ---- main window (mainwin.cpp) ----
extern HWND g_main;
extern int g_playhot;
LRESULT CALLBACK wndproc(HWND w, UINT m, WPARAM wp, LPARAM lp);
HWND mk(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy, int id);
// What every window's maker shares: a visible child at 96-DPI coordinates with g_font.
HWND mk_child(HWND parent, const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy,
              int id);
void set_window_icon(HWND w);
LRESULT CALLBACK play_hover(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref);
void theme_dark(HWND ctl, const wchar_t *style);  // allow dark mode, then the visual style
void draw_big_button(const DRAWITEMSTRUCT *d);
void game_poll();

// ---- runner (runner.cpp) ----
// setup.py with args on a pipe, in a kill-on-close job; the owner gets WM_BUILD_LINE per line and
// one WM_BUILD_DONE. 1 when started (the caller closes *out_proc and *out_job, the job may be null).
// A command line longer than 1039 characters is refused like a program that cannot start.
int start_setup(const wchar_t *args, HWND owner, HANDLE *out_proc, HANDLE *out_job);
// All output (free it); null on failure, on a non-zero exit, and for a command longer than 1039
// characters, which is never run.
char *run_capture(const wchar_t *command);
void log_append(HWND edit, const wchar_t *text);

// ---- build view (buildview.cpp) ----
extern HANDLE g_bproc, g_bjob;
extern HWND g_status;
extern HWND g_tip;
// the main window's handlers while the build view is shown (g_mode 1)
void bview_create();
void bview_command(int id, int code, HWND ctl);
void bview_clock();                    // timer tick while a build runs
void bview_drop(HDROP d);
void bview_line(const wchar_t *line);  // the caller frees the line
void bview_done(DWORD code);
void bview_color(HWND ctl, COLORREF *fg, COLORREF *bg, HBRUSH *br);  // this view's static colours
// build\setup_state.json as NUL-terminated text in buf (cut to cap - 1 bytes); 0 when unreadable
int state_read(char *buf, size_t cap);

// ---- INI document (inidoc.cpp) ----
// 1: read (also when empty). 0: not opened; the document is then one empty line, and its keep
// flag tells a file that exists but cannot be read (never to be replaced) from a missing one.
int ini_load(ini_doc *doc, const wchar_t *path);
// Replaces the file through "<path>.tmp" and a move (retried for about a second). 0 when it was
// not replaced, and always for a document with keep set: every writer reports that as a failed write.
int ini_save(const ini_doc *doc, const wchar_t *path);
int ini_unreadable(const wchar_t *path);  // 1: the file exists but cannot be read, so it is kept
// What a window says of a file it cannot read (named as the window names it): it is kept.
void unread_text(const wchar_t *file, wchar_t *out, int cap);
// Tells in a window's note that a "Guardar" found its file readable now after an opening that
// could not read it (changed 0), or set otherwise than the window showed it (changed 1): the
// window shows the file as it now is, and nothing was written.
void reread_note(HWND note, const wchar_t *file, int changed);
// The message box of a writer whose file was not replaced: refused because the file could not
// be read (unread 1, the same words as at its load), or the writing failed.
void save_failed(HWND owner, const wchar_t *path, int unread);

// ---- settings model and view (settings.cpp, settingsview.cpp) ----
// One row per setting the view edits; the index is the row number of the control ids and layout.
struct setting_row {
    int file;              // 0 graphics.ini (whole file, comments part of the value); 1 controllers.ini [general]
    const char *key;
    int kind;              // setting_kind
    const setting_opt *opts;
    int nopts;
    int fallback;          // option of a stored text that matches none
    double min, max, step; // slider
    int imin, imax;        // integer edit
    const char *def;       // INI text when the key is missing
    const wchar_t *label;
    const wchar_t *tip;
    HWND ctl = 0, val = 0, lbl = 0;  // value control, value label or clickable "Sí"/"No", label
    char saved[64] = {};   // INI text that the last load showed (not for sliders)
    int spos = 0;          // trackbar position the last load set
    int inexact = 0;       // the loaded value lies off the grid
    int moved = 0;         // the user moved the trackbar since the last load
    double loaded = 0;     // slider value the last load read
};
enum {
    row_renderer, row_profile, row_window, row_width, row_height, row_vsync, row_latency, row_scale,
    row_aniso, row_aspect, row_overlay, row_fps, row_layout, row_prompts, row_deadzone, row_rumble,
    row_strength, row_input, row_count
};
extern setting_row g_s[row_count];
extern int g_exists[2];                // graphics.ini, controllers.ini could be read at the last load
extern int g_unread[2];                // ... exist but could not be read at the last load
extern int g_devover;
extern bool g_loading;                 // load_all is filling the controls
extern HWND g_sizes, g_gfxnote, g_padnote, g_save;
void load_all();                       // both files into the controls, then update_ui
void current(const setting_row *row, char out[64]);  // the control's value as INI text
void slider_label(setting_row *row);
int row_changed(const setting_row *row);
int edit_int(HWND edit);               // an edit's first 31 characters read as an integer
int settings_changed();                // row_changed holds for any row
int save_all();                        // 0: refused or not written (the user was told)
void sview_create();                   // the view's WM_CREATE: controls, load, missing-file status
void create_controls();
void update_ui();
void tip_make();                              // g_tip, made by the first view
void tip_add(HWND ctl, const wchar_t *text);  // a tool of g_tip over the whole control
void sview_command(int id, int code, HWND ctl);
void sview_hscroll(HWND bar);
void sview_color(HWND ctl, COLORREF *fg, COLORREF *bg, HBRUSH *br);

// ---- game start, controller tools, report (game.cpp) ----
extern HANDLE g_proc;                  // the game "Jugar" started; null when none runs
extern HWND g_play;                    // "Jugar", made by the settings view
void play();
int have_game();                       // 1 when the game can start; else a message was shown
// 1 while this project's game program runs: started by this launcher, another one or a tool console
int game_running();
void log_exit(DWORD code);             // the exit line of the run that just ended
void run_tool(const wchar_t *args, const wchar_t *title);
void make_report(HWND owner);
// src's whole tree into dst, files of the same name overwritten; nothing at all (dst not even
// made) when a path of it on either side would not fit MAX_PATH characters. 1 when every entry
// was copied.
int copy_tree(const wchar_t *src, const wchar_t *dst);

// ---- one run at a time per project (project.cpp) ----
// The kinds of start that take turns: the build script (the build view's or the mods window's),
// the game, a controller tool's console.
enum run_kind { rk_build, rk_game, rk_console };
void project_open();                   // the project's shared objects, for g_root (paths_init)
int same_file(const wchar_t *a, const wchar_t *b);  // 1: two names of one file or folder
// 1 when a start of `what` overlaps nothing of this project that any launcher runs, with the
// project's lock then held until run_release; 0 after a message box over owner saying what runs.
// A build keeps the lock while it runs (start_setup); another start lets go once it has started.
int run_claim(HWND owner, run_kind what);
void run_release();
int run_check(HWND owner, run_kind what);  // run_claim and at once run_release: asked before saving
// The game's log belongs to the last start of this project's game, from whichever launcher.
// log_hold takes the log's lock (briefly held by every launcher) and returns how many times it
// was started afresh, -1 when the lock could not be had; log_release(1) counts one more start.
LONG log_hold();
void log_release(int began);

// ---- tool window frame (toolframe.cpp) ----
// Each handle is set by its window procedure first thing in WM_CREATE and cleared in WM_DESTROY.
extern HWND g_kwin, g_hwin, g_mwin;
void keys_window();                    // open, or bring to the front when open
void hdr_window();
void mods_window();
int tool_erase(HWND w, HDC dc);        // WM_ERASEBKGND of a tool window
void tool_closed();                    // the last step of a tool window's WM_DESTROY

// ---- keys window (keys.cpp) ----
extern int g_kcap;                     // the slot waiting for a key, -1 when none
LRESULT CALLBACK kwndproc(HWND w, UINT m, WPARAM wp, LPARAM lp);
HWND kmk(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy, int id);
void kload(int defaults);
void kshow_all();
void kassign(unsigned code);           // called by the message loop while a slot waits
int ksave();

// ---- HDR window (hdr.cpp) ----
LRESULT CALLBACK hwndproc(HWND w, UINT m, WPARAM wp, LPARAM lp);
HWND hmk(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy, int id);
void hdr_set_values(int mode, int white, int peak, int expand);

// ---- mods list and window (modslist.cpp, modswin.cpp) ----
extern mod_entry *g_mi;                // the mods tool's entries, in its order
extern int g_mn;
extern unsigned char g_mloading;       // set while mods_load empties and fills the tree
extern char g_mwant[80];               // signature the switches select ("none", "error")
extern char g_mbuilt[80];              // signature the game was built with
extern wchar_t g_merr[600];            // the tree command's failure or the state message
extern HWND g_mtree, g_mprof, g_mnote, g_mlog, g_mstatus, g_mapply;
extern HANDLE g_mproc, g_mjob;         // the running rebuild, null when none
extern int g_munread;                  // config\mods.ini exists but could not be read when last loaded
// Lists the mods again into the tree, keeping the switches changed and not saved. 1 when the tool
// listed and config\mods.ini sets every entry of the list before as that list showed it, 0 when
// it sets one otherwise, -1 when the tool did not list.
int mods_load();
// Lists again before a save, so that what is saved, and whether the game must be rebuilt, follow
// config\mods.ini and the mods folder as they now are. 0 when nothing may be saved: the file sets
// a switch otherwise than the window showed it (the window now shows the file and says so), or
// the tool did not list (the list and its unsaved switches stay as they were; the status says so).
int mods_relist();
void read_built();                     // g_mbuilt from build\setup_state.json
int mods_save();                       // 1 saved or nothing to save; 0 after its message box
void mods_profile_apply();
LRESULT CALLBACK mwndproc(HWND w, UINT m, WPARAM wp, LPARAM lp);
HWND mmk(const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int cx, int cy, int id);
void mods_note();
void mods_status();
void mods_apply();
