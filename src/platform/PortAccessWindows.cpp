#include "PortAccessWindows.h"

#include <windows.h>

#include "WinVersion.h"

namespace pallix {

namespace {

template <typename Fn>
Fn function(HMODULE library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

PortAccessWindows::PortAccessWindows(short winVersion, const std::string& folder) {
    const bool win9x = winVersion == kWin9x;
    const std::string name = win9x ? "kestrel.DLL" : "tessport.dll";
    HMODULE library = nullptr;
    if (!folder.empty()) library = LoadLibraryA((folder + "\\" + name).c_str());
    if (!library) library = LoadLibraryA(name.c_str());
    if (!library) {
        problem_ = "The port library " + name + " could not be loaded (Windows error " +
                   std::to_string(GetLastError()) + "). Put " + name +
                   " beside the uploader, or reinstall the uploader.";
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
                   ". It may be another library of the same name: reinstall the uploader.";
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

std::unique_ptr<PortAccess> makeDirectPortAccess() {
    return std::make_unique<PortAccessWindows>(GetWinVersion().value_or(0));
}

}  // namespace pallix
