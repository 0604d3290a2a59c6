// A drive letter for a folder, as `subst` or a mapped network drive gives one: the same files
// under another name. Under Wine a drive is a link in the prefix's dosdevices folder, which
// Wine cannot make itself, so the system's own ln makes it (and rm takes it away); on Windows
// it is a DOS device of this session.
#pragma once

#include <string>

namespace fixture {

class drive_link {
public:
    // Wine looks at its drives again only now and then: make the link before any program
    // that should see it starts.
    explicit drive_link(const std::wstring &folder);
    ~drive_link();
    drive_link(const drive_link &) = delete;
    drive_link &operator=(const drive_link &) = delete;

    std::wstring root;  // "M:\" reaching the folder; empty when no free letter could be linked

private:
    std::string m_link;  // the dosdevices entry under Wine
};

// 1 when both paths name one file or folder (volume serial number and file index).
bool same_file(const std::wstring &a, const std::wstring &b);

}  // namespace fixture
