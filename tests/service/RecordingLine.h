#pragma once

#include <cstdint>

namespace pallix::porthelper {

// The recording stand-in's encoder hears a byte written to the data port (RecordingLine.cpp).
void recordingLineHeard(std::uint8_t value);
// ... and a read of the status port.
void recordingLineStatusRead();

}  // namespace pallix::porthelper
