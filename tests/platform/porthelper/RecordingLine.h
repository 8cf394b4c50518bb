#pragma once

#include <cstdint>

namespace pallix::porthelper {

// The recording stand-in's encoder hears a byte written to the data port (RecordingLine.cpp).
void recordingLineHeard(std::uint8_t value);

}  // namespace pallix::porthelper
