#pragma once

#include <string>

#include "PortAccess.h"

namespace pallix {

// Port access through the two port libraries, loaded at run time: tessport.dll (Inp32, Out32)
// on the NT family and kestrel.DLL (PortIn, PortOut) on the 9x family. Plain Win32, no Qt.
// A library or function that cannot be found is reported by problem(); the operations then do
// nothing (reads give 0). The operations of the other family's library do nothing either.
class PortAccessWindows : public PortAccess {
public:
    static constexpr const char* kNtLibrary = "tessport.dll";
    static constexpr const char* kWin9xLibrary = "kestrel.DLL";

    // `winVersion` chooses the library of its send path: 2000 loads tessport.dll, anything else
    // kestrel.DLL (the 9x path is also the one of a family that was not recognised). The library
    // is looked for in `folder`
    // (UTF-8; the program's own folder when empty), then where the system keeps libraries,
    // never in the current folder.
    explicit PortAccessWindows(short winVersion, const std::string& folder = {});
    ~PortAccessWindows() override;
    PortAccessWindows(const PortAccessWindows&) = delete;
    PortAccessWindows& operator=(const PortAccessWindows&) = delete;

    std::uint16_t Inp32(std::uint16_t port) override;
    void Out32(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t PortIn(std::uint16_t port) override;
    void PortOut(std::uint16_t port, std::uint8_t value) override;
    std::string problem() const override { return problem_; }

private:
    // The four functions as the libraries export them.
    using Inp32Fn = short(__stdcall*)(short);
    using Out32Fn = void(__stdcall*)(short, short);
    using PortInFn = unsigned char(__stdcall*)(unsigned short);
    using PortOutFn = void(__stdcall*)(unsigned short, unsigned char);

    void* library_ = nullptr;  // HMODULE
    Inp32Fn inp32_ = nullptr;
    Out32Fn out32_ = nullptr;
    PortInFn portIn_ = nullptr;
    PortOutFn portOut_ = nullptr;
    std::string problem_;
};

}  // namespace pallix
