#pragma once

#include <QString>
#include <map>

#include "platform/Registry.h"

namespace pallix {

// The current user's registry on a freedesktop.org desktop, as far as it can hold it.
//
// Keys: HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run (the name compared
// without regard to case, as the registry does) is the user's autostart folder,
// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when XDG_CONFIG_HOME is unset, empty or not
// an absolute path. That key exists while the user's configuration folder ($XDG_CONFIG_HOME or
// ~/.config) exists as a folder: the autostart folder inside it is only the key's storage and
// is made when the first value is stored. Every other subkey, RunOnce among them (the desktop
// has no list of programs started at the next log-on only), does not exist here: opening it
// fails with kErrorFileNotFound, and nothing ever creates it. Opening for writing a folder that
// may not be written to fails with kErrorAccessDenied.
//
// Values: a value of the Run key is the desktop entry <name>.desktop in the autostart folder
// (with "%" and "/" of the name written as "%25" and "%2F", see desktopentry::fileNameFor), named
// after the value and running the stored command at log-on. Only text values (REG_SZ) are
// commands: other types fail with kErrorNotSupported. The text (up to its first zero byte, in
// UTF-8, like every text this registry takes, so that any folder's path can be registered) is
// split into the program and its arguments as a Windows command line is, and
// written as the entry's Exec line so that the desktop starts exactly that program with exactly
// those arguments. A command the Exec line cannot hold fails with kErrorInvalidData; an empty
// name, or a name holding control characters, with kErrorInvalidParameter. Value names are
// matched without regard to case: storing a value replaces the entry of the same name in any
// case, deleting removes it; deleting a value that has no entry fails with kErrorFileNotFound.
// Entries are written through a temporary file renamed over the old one; what an interrupted
// write left beside the entry is removed by the next write or removal of that entry. An entry
// that is (or links to) anything but a regular file is not replaced: kErrorAccessDenied.
class XdgAutostartRegistry : public Registry {
public:
    static inline const QString kRunSubkey =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

    // The user's configuration folder and the autostart folder in it, as the environment says now.
    static QString configFolder();
    static QString autostartFolder();

    std::int32_t openKey(RegKey root, const std::string& subkey, std::uint32_t access,
                         RegKey& key) override;
    std::int32_t setValue(RegKey key, const std::string& valueName, std::uint32_t type,
                          const std::vector<std::uint8_t>& data) override;
    std::int32_t deleteValue(RegKey key, const std::string& valueName) override;
    std::int32_t closeKey(RegKey key) override;
    bool takesUtf8() const override { return true; }

private:
    struct OpenKey {
        QString folder;  // the autostart folder when the key was opened
        std::uint32_t access = 0;
    };
    // The open key behind a handle that may set values, or the error that forbids it.
    std::int32_t writableKey(RegKey key, const OpenKey*& open) const;
    // The file name of the entry for `name` in `folder`: an existing entry whose name matches
    // without regard to case, else the name's own file name.
    static QString entryFileFor(const QString& folder, const QString& name, bool* exists);

    std::map<RegKey, OpenKey> open_;
    RegKey next_ = 1;
};

}  // namespace pallix
