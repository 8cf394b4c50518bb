#pragma once

// The conversation between the uploader and its port helper, pallix-port, over the helper's
// standard input and output. Plain C++: the helper itself uses no other library.
//
// At start the helper sends a greeting: kReady and kVersion once it holds the ports, or kNoAccess
// followed by a message for the user (at most kMessageBound bytes of UTF-8) when it could not get
// them; it then ends. After kReady the uploader sends one request at a time, in one piece, and
// waits for its answer before sending the next.

#include <cstddef>
#include <cstdint>

namespace pallix::portwire {

// A request: operation, port (low byte, high byte), value.
inline constexpr std::size_t kRequestSize = 4;
inline constexpr std::uint8_t kReadStatus = 'r';  // value must be 0
inline constexpr std::uint8_t kWriteData = 'w';

// An answer: kDone, then the byte read (0 after a write).
inline constexpr std::size_t kAnswerSize = 2;
inline constexpr std::uint8_t kDone = 'k';

// The greeting.
inline constexpr std::uint8_t kReady = '+';
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::uint8_t kNoAccess = '!';
inline constexpr std::size_t kMessageBound = 4096;

// The last sentence of every message, the helper's and the uploader's, that says why the ports
// cannot be reached.
inline constexpr char kTrySimulator[] =
    "To try the uploader without an encoder, start it with PALLIX_PORT=simulator.";

}  // namespace pallix::portwire
