#pragma once

#include <string>

#include "PortAccess.h"

namespace pallix {

// Port access through the two port libraries, loaded at run time: tessport.dll (Inp32, Out32)
// on the NT family and kestrel.DLL (PortIn, PortOut) on the 9x family. Plain Win32, no Qt.
// A library or function that cannot be found is reported by problem(); its operations then do
// nothing (reads give 0).
class PortAccessWindows : public PortAccess {
public:
    // `winVersion` chooses the library: 98 loads kestrel.DLL, anything else tessport.dll.
    // The folder, when given, is where the libraries are looked for first.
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
    using Inp32Fn = short(__stdcall*)(short);
    using Out32Fn = void(__stdcall*)(short, short);
    using PortInFn = unsigned char(__stdcall*)(unsigned short);
    using PortOutFn = void(__stdcall*)(unsigned short, unsigned char);

    void* library_ = nullptr;
    Inp32Fn inp32_ = nullptr;
    Out32Fn out32_ = nullptr;
    PortInFn portIn_ = nullptr;
    PortOutFn portOut_ = nullptr;
    std::string problem_;
};

}  // namespace pallix
