// Shared parts of the two stand-ins (python.exe and game_native.exe): who this
// run is, its record file, plain file and output helpers, and the scenario
// language that both programs follow (see README.md beside this file).
#pragma once

#include "wtext.h"

#include <string>
#include <vector>

extern std::wstring g_self;               // this program's own path
extern std::wstring g_root;               // project root the run belongs to
extern std::wstring g_script;             // scenario file of this run
extern std::vector<std::wstring> g_args;  // arguments after the scenario file

using wtext::parent;
using wtext::read_file;
using wtext::utf8;
using wtext::wide;
std::wstring full(const std::wstring &path);
std::wstring resolve(const std::wstring &path);  // relative paths hang off g_root
std::wstring script_arg(const wchar_t *name);    // value after "name" in g_args, or empty
bool exists(const std::wstring &path);
bool is_dir(const std::wstring &path);
void mkdirs(const std::wstring &folder);
bool write_file(const std::wstring &path, const std::string &bytes, bool append);
bool copy_file(const std::wstring &from, const std::wstring &to);
std::string lower(std::string s);

// Output goes straight to the standard handles with WriteFile: every call is
// one write, so nothing waits in a buffer (the real interpreter runs with -u).
void emit_out(const std::string &bytes);
void emit_err(const std::string &bytes);
void close_output();

// Record file <root>\standin-records\<program>-<n>.txt, one per run.
void record_open(const wchar_t *program, int argc, wchar_t **argv);
void record_line(const std::string &key, const std::string &value);
[[noreturn]] void finish(unsigned long code);

// "--standin-sleep MS ROOT": the grandchild that `spawn` starts.
bool sleeper(int argc, wchar_t **argv, const wchar_t *program);

// Runs a scenario text; `fallback` is the one-line scenario used when the
// text holds no directive. Returns only when the scenario ran to its end.
void scenario_run(const std::string &text, const char *fallback);

// Built-in directives of the scenario language that are larger than a line.
void do_build(unsigned long step_ms);
void do_state();
void do_outputs();
void do_art();
void do_seed();
void do_report();
void do_tree();
void do_game();
void step_line(int n, const char *suffix);
void counter_line(unsigned long done, unsigned long total);
