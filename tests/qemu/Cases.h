#pragma once

// What the guest and the encoder on the host side agree on in the real-kernel step.
//
// The guest writes lines starting with '@' on its serial console; the encoder answers by typing
// on the guest's keyboard, which the guest reads from the keyboard line's input device:
//   "@case NAME"   a case begins: the encoder sets that case's faults, starts counting the bytes
//                  that reach the keyboard, and types kGo. Bytes the kernel sends before (its own
//                  keyboard commands at boot) are never counted.
//   "@type K..."   the encoder types the keys K (QEMU key names out of kTypable), in order.
//   "@down K", "@up K"  the encoder presses the key K (out of kTypable) and holds it down, or lets
//                  it go.
//   "@end NAME"    the case's guest side is done: the encoder checks what it received and keeps,
//                  and types kPassed or kFailed.
// The guest ends with one line "pallix-qemu: N passed, M failed" and powers off.

#include <array>
#include <string_view>

namespace pallix::qemu {

// The cases, in the order the guest runs them. Lockdown comes last: the kernel never leaves it.
inline constexpr std::array<std::string_view, 11> kCases{
    "only-root",            // without polkit only root is served; the service runs as its account
    "upload",               // a full upload through the line, with no display
    "nothing-leaks",        // a second reader of the keyboard sees no reply, and keys after
    "lost-ack",             // a lost "1" repeats the pass, then succeeds
    "silent-device",        // a silent device fails within its bound
    "held-key",             // a key held at the start refuses the exchange
    "stopped-caller",       // a caller that begins an exchange and stops loses the keyboard
    "console-during-pass",  // keys typed at the console during a pass reach nobody
    "stopped-upload",       // a stopped upload gives the keyboard back, then fails cleanly
    "keyboard-afterwards",  // the keyboard still works
    "lockdown",             // the kernel's lockdown refuses the ports even to root
};

// The cases of the Debian boot step (tests/debian/run), in the order its guest runs them: a
// whole Debian system, where the port service and polkit decide who may drive the line.
inline constexpr std::array<std::string_view, 7> kDebianCases{
    "cabinet-at-boot",          // the cabinet's unit uploaded before the case began
    "active-upload",            // the user of the active local session uploads exactly
    "ssh-refused",              // the same user over SSH is refused
    "inactive-refused",         // a local session that is not the active one is refused
    "outside-session-refused",  // a log-in prompt on the active VT: a process outside any
                                // session is refused
    "stop-all",                 // the active user stops all its processes during an exchange
    "vt-switch",                // a switch of VT during an exchange ends it
};

// A key both sides name: QEMU's name for it, and the Linux key code it arrives as.
struct Key {
    std::string_view qcode;
    unsigned short code;
};

inline constexpr Key kGo{"f9", 67};       // KEY_F9
inline constexpr Key kPassed{"f10", 68};  // KEY_F10
inline constexpr Key kFailed{"f11", 87};  // KEY_F11

// The keys a guest may ask for with "@type".
inline constexpr std::array<Key, 6> kTypable{{
    {"k", 37},  // KEY_K
    {"b", 48},  // KEY_B
    {"d", 32},  // KEY_D
    {"q", 16},  // KEY_Q
    {"w", 17},  // KEY_W
    {"e", 18},  // KEY_E
}};

// The line that ends the guest's run.
inline constexpr std::string_view kResultPrefix = "pallix-qemu: ";

}  // namespace pallix::qemu
