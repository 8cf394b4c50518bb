// The current user's registry through RegOpenKeyExA, RegSetValueExA, RegDeleteValueA and
// RegCloseKey. Plain Win32, no Qt.
#include <windows.h>

#include <optional>

#include "Registry.h"
#include "TextWindows.h"

namespace pallix {
namespace {

// The handle the system knows: the root key HKEY_CURRENT_USER, or a key that openKey opened.
HKEY handleOf(RegKey key) {
    if (key == kHKeyCurrentUser) return HKEY_CURRENT_USER;
    return reinterpret_cast<HKEY>(key);
}

// Names and text data arrive as Windows-1252 bytes, and the "A" calls read them in the system's
// ANSI code page: the same bytes where that is Windows-1252, as on Western systems.
bool isText(std::uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

class WindowsRegistry : public Registry {
public:
    std::int32_t openKey(RegKey root, const std::string& subkey, std::uint32_t access,
                         RegKey& key) override {
        const std::optional<std::string> name = win::ansiFromWindows1252(subkey);
        if (!name) return reg::kErrorFileNotFound;  // no key the system could name
        HKEY opened = nullptr;
        // Only opens: a missing subkey is not created.
        const LSTATUS result = RegOpenKeyExA(handleOf(root), name->c_str(), 0, access, &opened);
        if (result == ERROR_SUCCESS) key = reinterpret_cast<RegKey>(opened);
        return result;
    }

    std::int32_t setValue(RegKey key, const std::string& valueName, std::uint32_t type,
                          const std::vector<std::uint8_t>& data) override {
        const std::optional<std::string> name = win::ansiFromWindows1252(valueName);
        if (!name) return reg::kErrorInvalidParameter;
        std::string bytes(data.begin(), data.end());
        if (isText(type)) {
            // Zero bytes convert to zero bytes: a text keeps its ending.
            const std::optional<std::string> text = win::ansiFromWindows1252(bytes);
            if (!text) return reg::kErrorInvalidData;
            bytes = *text;
        }
        return RegSetValueExA(handleOf(key), name->c_str(), 0, type,
                              reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }

    std::int32_t deleteValue(RegKey key, const std::string& valueName) override {
        const std::optional<std::string> name = win::ansiFromWindows1252(valueName);
        if (!name) return reg::kErrorFileNotFound;  // no value the system could name
        return RegDeleteValueA(handleOf(key), name->c_str());
    }

    std::int32_t closeKey(RegKey key) override { return RegCloseKey(handleOf(key)); }
};

}  // namespace

std::unique_ptr<Registry> makeRegistry() {
    return std::make_unique<WindowsRegistry>();
}

}  // namespace pallix
