// Shader files for the tests and the benchmark. Paths are UTF-8 strings, opened
// through the wide-character API on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool read_file(const std::string &path, std::string *out);
bool read_words(const std::string &path, std::vector<uint32_t> *out);
// The .vert, .frag and .comp files directly in dir, as dir/name, sorted by name.
std::vector<std::string> shaders_in(const std::string &dir);
std::string base_name(const std::string &path);
// Stage from the file extension: .vert 0, .frag 1, .comp 5, otherwise -1.
int32_t stage_of(const std::string &path);
