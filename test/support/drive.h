// Drives V: and W: of the test prefix, linked by test/e2e/linked_drives.sh to folders of their
// own: the same files under another name, as `subst` or a mapped network drive gives them.
#pragma once

#include <string>

namespace fixture {

// The folder that the drive letter reaches, by its name on the prefix's own drives; empty when
// the letter is not linked to it.
std::wstring linked_folder(wchar_t letter);

// 1 when both paths name one file or folder (volume serial number and file index).
bool same_file(const std::wstring &a, const std::wstring &b);

}  // namespace fixture
