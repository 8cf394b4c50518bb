#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pallix {

// The current user's part of the system registry, as far as log-on registration needs it: four
// operations shaped after RegOpenKeyExA, RegSetValueExA, RegDeleteValueA and RegCloseKey.
//
// Texts (subkeys and value names) are byte strings in the ANSI code page (Windows-1252), as the
// "A" calls take them, unless takesUtf8() says otherwise. Every operation returns 0 on success,
// otherwise a system error code (reg::kErrorFileNotFound etc.), as the registry calls do.
//
// Keys are handles: a root key such as kHKeyCurrentUser, or a handle that openKey returned and
// that stays valid until closeKey. A Windows implementation maps kHKeyCurrentUser to
// HKEY_CURRENT_USER and hands out the HKEYs of the keys it opened.
using RegKey = std::uintptr_t;

// The root key HKEY_CURRENT_USER, as its 32-bit handle value.
inline constexpr RegKey kHKeyCurrentUser = 0x80000001u;

namespace reg {

// Access rights.
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyWrite = 0x20006;  // KEY_WRITE

// Value types.
inline constexpr std::uint32_t kTypeString = 1;  // REG_SZ: text ending in one zero byte
inline constexpr std::uint32_t kTypeBinary = 3;  // REG_BINARY: any bytes
inline constexpr std::uint32_t kTypeDword = 4;   // REG_DWORD: 4 bytes, least significant first

// Results (system error codes).
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kErrorFileNotFound = 2;  // no such key or value
inline constexpr std::int32_t kErrorAccessDenied = 5;
inline constexpr std::int32_t kErrorInvalidHandle = 6;
inline constexpr std::int32_t kErrorInvalidData = 13;  // data the key cannot hold
inline constexpr std::int32_t kErrorWriteFault = 29;
inline constexpr std::int32_t kErrorNotSupported = 50;  // a value type the key cannot hold
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorFilenameTooLong = 206;

}  // namespace reg

class Registry {
public:
    virtual ~Registry() = default;

    // Opens an existing subkey of `root` with the given access (reserved options 0). A missing
    // subkey is never created. On success `key` holds the new handle.
    virtual std::int32_t openKey(RegKey root, const std::string& subkey, std::uint32_t access,
                                 RegKey& key) = 0;

    // Stores a value under an open key: its name, type and data bytes (the size passed is
    // data.size()). An existing value of that name is replaced.
    virtual std::int32_t setValue(RegKey key, const std::string& valueName, std::uint32_t type,
                                  const std::vector<std::uint8_t>& data) = 0;

    // Deletes a value from an open key; kErrorFileNotFound when there is none of that name.
    virtual std::int32_t deleteValue(RegKey key, const std::string& valueName) = 0;

    // Closes a handle that openKey returned.
    virtual std::int32_t closeKey(RegKey key) = 0;

    // Whether texts are taken in UTF-8 instead of the ANSI code page: a store that keeps its
    // texts in UTF-8 (the XDG autostart folder) takes every text, not only those Windows-1252
    // can hold.
    virtual bool takesUtf8() const { return false; }
};

// The current user's registry on this platform (on Linux: the XDG autostart folder, see
// XdgAutostartRegistry.h).
std::unique_ptr<Registry> makeRegistry();

}  // namespace pallix
