#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/Protocol.h"
#include "platform/EventPump.h"

namespace pallix::sim {

// What can go wrong with the simulated device, for tests and trials.
struct Faults {
    bool noDevice = false;                  // never answers
    std::optional<std::string> identifyAs;  // types this instead of the identification word
    int ackAtByte = 0;                      // upload byte (1..73) whose acknowledgement is faulty
    std::optional<std::string> ackText;     // typed for that byte instead; none: no answer
    bool ackFirstPassOnly = false;          // the fault hits only the first pass of the run
    bool statusStuck = false;               // status bit 0 never clears
};

struct Options {
    Micros keyDelay = 2ms;      // time the device takes to type one key
    Micros statusBusy = 100us;  // how long status bit 0 stays set after a write
    Faults faults;
    QString logPath;     // appends "rx XX" / "tx TEXT" lines when set
    QString memoryPath;  // keeps the programmed codeset across runs when set
    // The replies reach the program as the keyboard line's key events, as the port service passes
    // them on, instead of as keystrokes through the desktop.
    bool repliesOnLine = false;
};

// Reads the PALLIX_SIM_* environment variables (see README.md). Unknown values are reported
// in `error`, and the defaults are kept for them.
Options optionsFromEnvironment(QString* error = nullptr);
// The same from `variable`, which gives a variable's value by its name (empty when unset).
Options optionsFrom(const std::function<QString(const char*)>& variable, QString* error);

// The device's memory: the 73 bytes of the last upload (72 key position numbers, then the mode
// byte).
using Memory = std::array<std::uint8_t, protocol::kUploadBytes>;

// The longest memory file: "255 " for each byte.
inline constexpr qint64 kLongestMemoryFile = 4 * protocol::kUploadBytes;

// The memory file's bytes: the 73 numbers as decimal numbers separated by blanks. Nothing, with
// `why` set (words that follow the file's name), when they are not exactly that.
std::optional<Memory> parseMemory(const QByteArray& bytes, QString* why);

// The memory file's bytes for `memory`.
QByteArray memoryFile(const Memory& memory);

}  // namespace pallix::sim
