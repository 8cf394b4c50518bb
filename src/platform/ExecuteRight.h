#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>

namespace pallix {

// Whether the files of a folder may be told as programs by their rights, beside their names: on
// Linux, when the folder's file system keeps each file's own execute right; never on Windows,
// where only a file's name tells.
bool programsByRights(const QString& folder);

// Whether a file system of this type (as the mount table names it) keeps each file's own execute
// right. FAT, exFAT and NTFS have no such right: mounted on Linux, every file on them has it.
// NTFS through ntfs-3g and exFAT through exfat-fuse are mounted as "fuseblk".
inline bool keepsExecuteRight(QByteArrayView fileSystemType) {
    static constexpr std::array<const char*, 7> kWithout{"vfat", "msdos", "fat",    "exfat",
                                                         "ntfs", "ntfs3", "fuseblk"};
    for (const char* type : kWithout)
        if (fileSystemType.compare(QByteArrayView(type), Qt::CaseInsensitive) == 0) return false;
    return true;
}

}  // namespace pallix
