/*
 * Emulates the registry's Run key on a freedesktop.org desktop through the user's autostart
 * folder. openKey checks the root and subkey and hands out a numeric handle, recorded in open_
 * with the folder and access. setValue and deleteValue look the handle up through writableKey,
 * find the value's entry file with entryFileFor, clear leftover temporary files, and then write or
 * remove the desktop entry. closeKey forgets the handle. Every result is one of the reg:: codes.
 */
#include "XdgAutostartRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/DesktopEntry.h"
#include "platform/RegularFile.h"

namespace pallix {
namespace {

// Longest file name the folder's file system takes, in bytes.
constexpr qsizetype kNameMax = 255;

// The registry's texts are UTF-8 here (see takesUtf8).
QString fromRegistryText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isValueFile(const QFileInfo& info) {
    // A symbolic link counts whatever it points to, even when it dangles.
    return info.isSymLink() || info.isFile();
}

// Removes what an interrupted write of `fileName` left in `folder`: the temporary file that
// would have replaced it, the entry's name followed by a dot and six letters or digits. Such a
// file is never an entry of its own, since its name does not end in ".desktop".
void removeLeftovers(const QString& folder, const QString& fileName) {
    // For "app.desktop" a leftover is "app.desktop." followed by six characters, as in
    // "app.desktop.a1B2c3" (18 characters); "app.desktop.tmp" is kept.
    const QString start = fileName + u'.';
    const auto isLeftover = [&start](const QString& name) {
        if (name.size() != start.size() + 6 || !name.startsWith(start)) return false;
        return std::all_of(name.begin() + start.size(), name.end(),
                           [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
    };
    const QDir dir(folder);
    // NoSymLinks skips links, so only plain files, hidden ones included, can be removed.
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (isLeftover(file.fileName())) QFile::remove(file.filePath());
}

}  // namespace

std::unique_ptr<Registry> makeRegistry() {
    return std::make_unique<XdgAutostartRegistry>();
}

QString XdgAutostartRegistry::configFolder() {
    // Only a non-empty, absolute XDG_CONFIG_HOME is used; cleanPath drops a trailing slash, so
    // "/x/" becomes "/x".
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.config"));
}

QString XdgAutostartRegistry::autostartFolder() {
    return configFolder() + QStringLiteral("/autostart");
}

std::int32_t XdgAutostartRegistry::openKey(RegKey root, const std::string& subkey,
                                           std::uint32_t access, RegKey& key) {
    // Only HKEY_CURRENT_USER is served; any other root is an invalid handle.
    if (root != kHKeyCurrentUser) return reg::kErrorInvalidHandle;
    // The whole path is compared ignoring case: "software\microsoft\windows\currentversion\run"
    // opens the key, "Run" alone does not.
    if (fromRegistryText(subkey).compare(kRunSubkey, Qt::CaseInsensitive) != 0)
        return reg::kErrorFileNotFound;

    const QString folder = autostartFolder();
    const QFileInfo storage(folder);
    // The folder that must exist, and the one that must be writable to set or delete values.
    QFileInfo writable = storage;
    // An existing autostart path that is not a folder makes the key absent. Without the folder,
    // the configuration folder must exist, and that is where writing will create it.
    if (storage.exists()) {
        if (!storage.isDir()) return reg::kErrorFileNotFound;
    } else {
        const QFileInfo config(configFolder());
        if (!config.isDir()) return reg::kErrorFileNotFound;
        writable = config;
    }
    // Writing needs both write and search rights on the folder that will be written, which is the
    // parent while the autostart folder is yet to be made.
    if ((access & reg::kKeySetValue) != 0 && !(writable.isWritable() && writable.isExecutable()))
        return reg::kErrorAccessDenied;

    // Handles count up from 1 and are not reused; each open gets a new handle, even for the same
    // key.
    key = next_++;
    // The folder is fixed now, so a later change to XDG_CONFIG_HOME does not move an open key.
    open_[key] = {folder, access};
    return reg::kSuccess;
}

// Shared first step of setValue and deleteValue: an unknown handle gives kErrorInvalidHandle, and
// one opened without kKeySetValue gives kErrorAccessDenied.
std::int32_t XdgAutostartRegistry::writableKey(RegKey key, const OpenKey*& open) const {
    const auto found = open_.find(key);
    if (found == open_.end()) return reg::kErrorInvalidHandle;
    if ((found->second.access & reg::kKeySetValue) == 0) return reg::kErrorAccessDenied;
    open = &found->second;
    return reg::kSuccess;
}

QString XdgAutostartRegistry::entryFileFor(const QString& folder, const QString& name,
                                           bool* exists) {
    const QString own = desktopentry::fileNameFor(name);
    const QDir dir(folder);
    *exists = false;
    // The name's own file is tried first, so an exact match needs no directory listing.
    if (isValueFile(QFileInfo(dir.filePath(own)))) {
        *exists = true;
        return own;
    }
    // Otherwise every *.desktop file is scanned for one whose decoded value name equals name,
    // ignoring case; with no match, the name's own file name is returned for a new entry.
    const QStringList entries =
        dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::System | QDir::Hidden);
    const auto match = std::find_if(entries.begin(), entries.end(), [&](const QString& file) {
        const std::optional<QString> valueName = desktopentry::valueNameOf(file);
        return valueName && valueName->compare(name, Qt::CaseInsensitive) == 0;
    });
    if (match == entries.end()) return own;
    *exists = true;
    return *match;
}

std::int32_t XdgAutostartRegistry::setValue(RegKey key, const std::string& valueName,
                                            std::uint32_t type,
                                            const std::vector<std::uint8_t>& data) {
    const OpenKey* open = nullptr;
    if (const std::int32_t denied = writableKey(key, open); denied != reg::kSuccess) return denied;
    if (type != reg::kTypeString) return reg::kErrorNotSupported;
    const QString name = fromRegistryText(valueName);
    // An empty name or one holding control characters is refused before the folder is touched.
    if (name.isEmpty() || desktopentry::holdsControl(name)) return reg::kErrorInvalidParameter;

    // Data is read only up to its first zero byte, which drops a REG_SZ terminator and anything
    // after it; with no zero byte, all of it is used.
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    const std::string text(data.begin(), end);
    const std::optional<QString> exec =
        desktopentry::execValue(desktopentry::splitCommandLine(fromRegistryText(text)));
    if (!exec) return reg::kErrorInvalidData;

    bool exists = false;
    const QString fileName = entryFileFor(open->folder, name, &exists);
    // The limit is in UTF-8 bytes, not characters: a name of 100 three-byte characters gives at
    // least 300 bytes and fails.
    if (fileName.toUtf8().size() > kNameMax) return reg::kErrorFilenameTooLong;
    // The autostart folder is made here on the first store, one level only; openKey already
    // checked that its parent exists.
    if (!QFileInfo(open->folder).isDir() && !QDir().mkdir(open->folder))
        return reg::kErrorAccessDenied;

    const QString path = QDir(open->folder).filePath(fileName);
    // A path that specialFileReason objects to is left alone.
    if (!specialFileReason(path).isEmpty()) return reg::kErrorAccessDenied;
    // Leftovers are cleared before the write, which goes through a temporary file beside the
    // entry.
    removeLeftovers(open->folder, fileName);
    // An existing value keeps the name it was first stored under, as in the registry.
    const QString entryName = exists ? desktopentry::valueNameOf(fileName).value_or(name) : name;
    if (!writeWholeFile(path, desktopentry::entry(entryName, *exec)).isEmpty())
        return reg::kErrorWriteFault;
    return reg::kSuccess;
}

std::int32_t XdgAutostartRegistry::deleteValue(RegKey key, const std::string& valueName) {
    const OpenKey* open = nullptr;
    if (const std::int32_t denied = writableKey(key, open); denied != reg::kSuccess) return denied;
    const QString name = fromRegistryText(valueName);
    // An empty name cannot have an entry, so it is reported as not found.
    if (name.isEmpty()) return reg::kErrorFileNotFound;
    bool exists = false;
    const QString fileName = entryFileFor(open->folder, name, &exists);
    // Leftovers are removed even when no entry exists, so a delete also clears an interrupted
    // first write.
    removeLeftovers(open->folder, fileName);
    if (!exists) return reg::kErrorFileNotFound;
    // A failed removal is reported as access denied, whatever its cause.
    if (!QFile::remove(QDir(open->folder).filePath(fileName))) return reg::kErrorAccessDenied;
    return reg::kSuccess;
}

std::int32_t XdgAutostartRegistry::closeKey(RegKey key) {
    // erase returns the number of handles removed, which is 0 for an unknown or already closed
    // handle.
    return open_.erase(key) == 1 ? reg::kSuccess : reg::kErrorInvalidHandle;
}

}  // namespace pallix
