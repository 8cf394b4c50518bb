// The port libraries, loaded at run time. Plain Win32, no Qt.
#include "PortAccessWindows.h"

#include <windows.h>

#include "TextWindows.h"
#include "WinVersion.h"

namespace pallix {

namespace {

template <typename Fn>
Fn function(HMODULE library, const char* name) {
    // Through a plain function pointer type: the exported function has the type given by Fn.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The folder of the running program, with a trailing backslash.
std::wstring programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Loads `name` from `folder`, else from the system's own library folders; never from the
// current folder, which another program's files may fill.
HMODULE load(const std::wstring& folder, const std::wstring& name, DWORD& error) {
    error = ERROR_SUCCESS;
    if (!folder.empty()) {
        std::wstring path = folder;
        if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
        path += name;
        if (HMODULE library = LoadLibraryExW(path.c_str(), nullptr, 0)) return library;
        error = GetLastError();
        // A library that is there but cannot be loaded says more than the system's search.
        if (error != ERROR_MOD_NOT_FOUND && error != ERROR_FILE_NOT_FOUND &&
            error != ERROR_PATH_NOT_FOUND)
            return nullptr;
    }
    if (HMODULE library = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        return library;
    if (error == ERROR_SUCCESS) error = GetLastError();
    return nullptr;
}

std::string loadProblem(const std::string& name, DWORD error) {
    std::string problem = "The port library " + name + " could not be loaded (Windows error " +
                          std::to_string(error) + "), so the uploader cannot reach the Pallix. ";
    if (error == ERROR_BAD_EXE_FORMAT) {
        const std::string bits = sizeof(void*) == 8 ? "64-bit" : "32-bit";
        return problem + "The " + name +
               " that was found is not a library this uploader can use: it may be made for " +
               (sizeof(void*) == 8 ? "32-bit" : "64-bit") + " programs, or be damaged. Put the " +
               bits + " " + name + " beside the uploader's program file.";
    }
    return problem + "Put " + name +
           " beside the uploader's program file, or reinstall the "
           "uploader.";
}

}  // namespace

PortAccessWindows::PortAccessWindows(short winVersion, const std::string& folder) {
    // The NT family's send path uses tessport.dll; the 9x path, also taken when the family was
    // not recognised, kestrel.DLL.
    const bool win9x = winVersion != kWinNT;
    const std::string name = win9x ? kWin9xLibrary : kNtLibrary;
    std::wstring where = programFolder();
    if (!folder.empty()) {
        const std::optional<std::wstring> given = win::wideFromUtf8(folder);
        where = given ? *given : std::wstring{};
    }
    DWORD error = ERROR_SUCCESS;
    HMODULE library = load(where, std::wstring(name.begin(), name.end()), error);
    if (!library) {
        problem_ = loadProblem(name, error);
        return;
    }
    library_ = library;
    const char* missing = nullptr;
    if (win9x) {
        portIn_ = function<PortInFn>(library, "PortIn");
        portOut_ = function<PortOutFn>(library, "PortOut");
        if (!portIn_)
            missing = "PortIn";
        else if (!portOut_)
            missing = "PortOut";
    } else {
        inp32_ = function<Inp32Fn>(library, "Inp32");
        out32_ = function<Out32Fn>(library, "Out32");
        if (!inp32_)
            missing = "Inp32";
        else if (!out32_)
            missing = "Out32";
    }
    if (missing) {
        problem_ = "The port library " + name + " has no function " + missing +
                   ", so the uploader cannot reach the Pallix. It may be another library of the "
                   "same name: put the " +
                   name + " that came with the uploader beside its program file.";
        inp32_ = nullptr;
        out32_ = nullptr;
        portIn_ = nullptr;
        portOut_ = nullptr;
    }
}

PortAccessWindows::~PortAccessWindows() {
    if (library_) FreeLibrary(static_cast<HMODULE>(library_));
}

std::uint16_t PortAccessWindows::Inp32(std::uint16_t port) {
    return inp32_ ? static_cast<std::uint16_t>(inp32_(static_cast<short>(port))) : 0;
}

void PortAccessWindows::Out32(std::uint16_t port, std::uint16_t value) {
    if (out32_) out32_(static_cast<short>(port), static_cast<short>(value));
}

std::uint8_t PortAccessWindows::PortIn(std::uint16_t port) {
    return portIn_ ? portIn_(port) : 0;
}

void PortAccessWindows::PortOut(std::uint16_t port, std::uint8_t value) {
    if (portOut_) portOut_(port, value);
}

std::unique_ptr<PortAccess> makeDirectPortAccess(PortFailureReport) {
    return std::make_unique<PortAccessWindows>(GetWinVersion().value_or(0));
}

}  // namespace pallix
