// Other names and other drives for a project's folders: drives V: and W: of the test prefix,
// linked by test/e2e/linked_drives.sh to folders of their own (the same files under another
// name, as `subst` or a mapped network drive gives them), and folder links to another file
// system, as players keep their saves on another drive.
#pragma once

#include <string>

namespace fixture {

// The folder that the drive letter reaches, by its name on the prefix's own drives; empty when
// the letter is not linked to it.
std::wstring linked_folder(wchar_t letter);

// 1 when both paths name one file or folder (volume serial number and file index).
bool same_file(const std::wstring &a, const std::wstring &b);

// 1 when no file can be renamed from folder a into folder b: they are on two volumes.
bool other_volumes(const std::wstring &a, const std::wstring &b);

// A folder of the test's own on a tmpfs (/dev/shm), another file system than the prefix's
// drives; removed with everything in it when the object goes.
class tmpfs_folder {
public:
    tmpfs_folder();
    ~tmpfs_folder();
    tmpfs_folder(const tmpfs_folder &) = delete;
    tmpfs_folder &operator=(const tmpfs_folder &) = delete;

    std::wstring path;  // empty when it could not be made
};

// A folder link, as a junction or a directory symbolic link gives one: link (not there yet, its
// parent there) reaches the folder target. Wine cannot make one itself, so it is a symbolic
// link made by the system's ln; it goes again when the object goes, target left as it is.
class folder_link {
public:
    folder_link(const std::wstring &link, const std::wstring &target);
    ~folder_link();
    folder_link(const folder_link &) = delete;
    folder_link &operator=(const folder_link &) = delete;

    bool made() const { return !m_unix.empty(); }

private:
    std::wstring m_link;
    std::string m_unix;  // the link's own path, while it is there
};

}  // namespace fixture
