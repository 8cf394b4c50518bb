#pragma once

#include <cstdint>
#include <string_view>

// What the program and the Pallix say to each other over the keyboard line.
namespace pallix::protocol {

// Every message byte travels as the parameter of this PS/2 keyboard command.
inline constexpr std::uint8_t kSetTypematic = 0xF3;  // 243

inline constexpr int kIdentify = 0xFF;  // answered by the identification word
inline constexpr int kRelease = 0xFE;   // answered "ok"

// The identification word that the device types after the identify byte.
inline constexpr std::string_view kIdentificationWord = "pxl";

// An upload: 72 key position numbers, then the mode byte.
inline constexpr int kInputs = 72;
// The largest key position number the device takes as a key: the two above it are its release
// and identify commands.
inline constexpr int kLargestKeyCode = 0xFD;  // 253
inline constexpr int kUploadBytes = kInputs + 1;
inline constexpr std::string_view kCodeAck = "1";
inline constexpr std::string_view kLastAck = "ok";
inline constexpr std::string_view kReleaseAck = "ok";

}  // namespace pallix::protocol
