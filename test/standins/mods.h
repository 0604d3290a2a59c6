// The mods folder as the mods tool sees it: mods, their patch files and the
// blocks of those files, with the switches of config\mods.ini applied.
#pragma once

#include <string>
#include <vector>

struct mod_block {
    std::string key, title;
    int in_file = 1;  // 1 under @enabled, 0 under @disabled
    int on = 1;
    std::vector<std::string> lines;
};

struct mod_file {
    std::string key, name, warn;
    int on = 1;
    std::string ips;  // whole file for .ips patches; empty for .pchtxt
    std::vector<mod_block> blocks;
};

struct mod_item {
    std::string key, name, warn, info;
    int on = 1;
    int romfs = 0;  // 0 code only, 1 code and romfs\, 2 romfs\ only
    std::vector<mod_file> files;
    std::vector<mod_block> blocks;  // a .pchtxt lying directly in the mods folder
};

std::string mods_norm(const std::string &key);
std::vector<mod_item> mods_scan(const std::wstring &modsdir, const std::wstring &ini);
// "none", "error" (with `message`), or a digest of the selected code patches.
std::string mods_signature(const std::vector<mod_item> &mods, std::string &message);
std::string mods_records(const std::vector<mod_item> &mods);
