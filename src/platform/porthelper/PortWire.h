#pragma once

// The conversation between the uploader and its port helper, pallix-port, over the helper's
// standard input and output. Plain C++: the helper itself uses no other library.
//
// At start the helper sends a greeting: kReady and kVersion once it holds the ports and the
// machine's one place at the encoder, then the state of the keyboard line (below); or kNoAccess
// followed by a message for the user (at most kMessageBound bytes of UTF-8) when it could not get
// them (no right, the kernel's lockdown, another uploader at the encoder); it then ends. After
// kReady the uploader sends one request at a time and waits for its answer before sending the
// next; the helper takes a request that arrives in pieces, but refuses bytes of a next request
// before it has answered.
//
// The keyboard line: the helper also reads the kernel's input device of the keyboard controller's
// first port, on which the encoder's typed replies arrive as key events. It passes key events on
// only while it holds that device exclusively, during an exchange: from kBeginExchange, sent
// before the first byte of a handshake, an upload pass or a release, until kEndExchange and the
// release of every key that went down in it (at most kEndBoundMs after kEndExchange). Within an
// exchange a key press is passed on only as a reply: a key that the encoder's replies are typed
// with ("pxl", "ok", "1"), within kReplyWindowMs after a message byte written to the data port,
// and at most kPressesPerByte of them for that byte; every other press goes to nobody, and so
// does its release. The helper ends an exchange by its own clock
// (kIdleBoundMs, kExchangeCapMs) whatever the uploader sends, and the uploader learns it from the
// answer to its next request. Whatever ends an exchange (kEndExchange, a second kBeginExchange, a
// bound, a refused request, the end of the requests), the device is held until the keys that went
// down in it are up, at most kEndBoundMs, so that no other reader sees a key of a reply. A
// kBeginExchange meanwhile carries the hold on into the next exchange. Outside an exchange it
// passes nothing on, and while it has a line it writes to the data port only inside one.

#include <cstddef>
#include <cstdint>

namespace pallix::portwire {

// A request: operation, port (low byte, high byte), value.
inline constexpr std::size_t kRequestSize = 4;
inline constexpr std::uint8_t kReadStatus = 'r';  // value must be 0
inline constexpr std::uint8_t kWriteData = 'w';
// Port and value must be 0.
inline constexpr std::uint8_t kBeginExchange = 'b';
inline constexpr std::uint8_t kEndExchange = 'e';

// An answer: kDone, then the byte read (0 after a write).
inline constexpr std::size_t kAnswerSize = 2;
inline constexpr std::uint8_t kDone = 'k';

// The byte of the answer to kBeginExchange, kEndExchange and kWriteData where the helper has a
// line: kHeld while the exchange holds the device (and the byte was written), else why it does
// not, in which case nothing was written.
inline constexpr std::uint8_t kHeld = 0;
// kBeginExchange: a key stayed down for kKeysUpBoundMs.
inline constexpr std::uint8_t kKeyHeldDown = 1;
// kBeginExchange: another program holds the device exclusively (a key remapper).
inline constexpr std::uint8_t kLineTaken = 2;
// The device cannot be read, or went away.
inline constexpr std::uint8_t kLineGone = 3;
// The helper ended the exchange: no byte was written for kIdleBoundMs.
inline constexpr std::uint8_t kEndedIdle = 4;
// The helper ended the exchange: it had run for kExchangeCapMs.
inline constexpr std::uint8_t kEndedCap = 5;
// kWriteData, kReadStatus: no exchange runs (nothing was read).
inline constexpr std::uint8_t kNoExchange = 6;
// kBeginExchange: polkit, or the absence of polkit, does not allow the caller to drive the encoder
// now.
inline constexpr std::uint8_t kNotAuthorized = 7;
// kBeginExchange: this connection is spent: its exchanges together reached kExchangeCapMs, or a
// bound (idle, cap, session) ended an earlier one. No more exchanges on this connection.
inline constexpr std::uint8_t kSpent = 8;
// kWriteData: the data port takes only kMessagePrefix followed by exactly one value byte; any
// other sequence is refused and nothing is written.
inline constexpr std::uint8_t kRefusedByte = 9;
// The exchange was ended because the caller's session stopped being allowed (it is no longer the
// active one on its seat, or it ended).
inline constexpr std::uint8_t kSessionEnded = 10;

// A key event of the line during an exchange, between answers: kKey, the kernel's key code (low
// byte, high byte; linux/input-event-codes.h) and kKeyUp, kKeyDown or kKeyRepeat.
inline constexpr std::size_t kKeySize = 4;
inline constexpr std::uint8_t kKey = 'K';
inline constexpr std::uint8_t kKeyUp = 0;
inline constexpr std::uint8_t kKeyDown = 1;
inline constexpr std::uint8_t kKeyRepeat = 2;

// The greeting.
inline constexpr std::uint8_t kReady = '+';
inline constexpr std::uint8_t kVersion = 4;
inline constexpr std::uint8_t kNoAccess = '!';
inline constexpr std::size_t kMessageBound = 4096;
// After kReady and kVersion: kLineOpen, or kLineMissing followed by the message's length (low
// byte, high byte; at most kMessageBound) and a message for the user saying why the line cannot
// be read and what to do.
inline constexpr std::uint8_t kLineOpen = 'L';
inline constexpr std::uint8_t kLineMissing = '-';

// The input device of the keyboard controller's first port, by its place in the system (its
// `phys` in sysfs).
inline constexpr char kLinePhys[] = "isa0060/serio0/input0";
// How long kBeginExchange waits for keys that are down to be released before it takes the line;
// a key still down then refuses the exchange (kKeyHeldDown), so that no key stays pressed for the
// desktop.
inline constexpr int kKeysUpBoundMs = 500;
// How long after the end of an exchange the line stays held for keys of the exchange still down.
inline constexpr int kEndBoundMs = 500;
// How long after a byte written to the data port a key press may still be its reply. The uploader
// waits at most 1 s for an acknowledgement (the release's 2 s wait carries on as if answered); half
// as much again is margin for a loaded machine.
inline constexpr int kReplyWindowMs = 1500;
// How many key presses one message byte written may be answered with: the longest reply to one
// byte is three keys ("pxl" to the identify byte).
inline constexpr int kPressesPerByte = 3;
// The byte written before each message byte (the keyboard's set-typematic command, whose
// parameter the message byte is). The encoder answers it with no key: it opens no window, and
// closes the last byte's.
inline constexpr std::uint8_t kMessagePrefix = 0xF3;
// An exchange in which no byte has been written for this long ends. The uploader's longest wait
// without a write inside an exchange is the release's 2 s wait for "ok"; 1 s more is margin. A
// stopped or hanging uploader gets the keyboard back to the desktop within this bound.
inline constexpr int kIdleBoundMs = 3000;
// No exchange runs longer than this. The longest one is an upload pass: 73 bytes, each sent with
// two writes and two status waits of up to 30 ms, and each acknowledged within the uploader's 1 s
// bound, about 77 s when every acknowledgement comes at its bound; the rest is margin.
inline constexpr int kExchangeCapMs = 90000;

// The group whose members, with root, may run the helper (the package makes it and installs the
// helper root:pallix 0750): the one place that names it for the helper and the uploader.
inline constexpr char kPortGroup[] = "pallix";

// The machine's lock file, which the package has the system make at boot for root alone
// (tmpfiles.d): the helper opens it with its right, before it gives that up, and holds it for as
// long as it serves. Where it is missing (an install without the package), the helper holds the
// abstract socket name kLockName instead, which any program could take first.
inline constexpr char kLockFile[] = "/run/pallix-port.lock";
inline constexpr char kLockName[] = "pallix-port";

// The last sentence of every message, the helper's and the uploader's, that says why the ports
// cannot be reached.
inline constexpr char kTrySimulator[] =
    "To try the uploader without an encoder, start it with PALLIX_PORT=simulator.";

}  // namespace pallix::portwire
