#pragma once

#include <QString>
#include <array>
#include <optional>

#include "state/Codeset.h"

// What each input of the board does in the cabinet: a role from one fixed list, or none. Roles
// describe the cabinet's wiring, so they are kept once for the installation, whichever codeset
// is loaded.
namespace pallix::roles {

// What a player's role does.
enum class Action {
    Up,
    Down,
    Left,
    Right,
    Button1,
    Button2,
    Button3,
    Button4,
    Button5,
    Button6,
    Button7,
    Button8,
    Start,
    Coin,
};
inline constexpr int kActions = 14;
inline constexpr int kPlayers = 4;

// What an emulator's own role does.
enum class Command { Menu, Exit, Pause, SaveState, LoadState };
inline constexpr int kCommands = 5;

// A role: Player 1 to 4 with an action (ids 0..55, player by player), then the emulator's
// commands (56..60). kNone: the input has no role.
using Role = int;
inline constexpr Role kNone = -1;
inline constexpr int kRoles = kPlayers * kActions + kCommands;

constexpr Role playerRole(int player, Action action) {
    return (player - 1) * kActions + static_cast<int>(action);
}
constexpr Role commandRole(Command command) {
    return kPlayers * kActions + static_cast<int>(command);
}
// The player of a role, 1..4; 0 for the emulator's commands and for no role.
constexpr int playerOf(Role role) {
    return role >= 0 && role < kPlayers * kActions ? role / kActions + 1 : 0;
}
constexpr Action actionOf(Role role) {
    return static_cast<Action>(role % kActions);
}
constexpr Command commandOf(Role role) {
    return static_cast<Command>(role - kPlayers * kActions);
}
constexpr bool isRole(Role role) {
    return role >= 0 && role < kRoles;
}

// How people read a role: "Player 1 Button 1", "Player 2 Coin", "Save State"; "No role".
QString displayName(Role role);
// The role's word in the roles file: "P1_BUTTON1", "P2_COIN", "SAVE_STATE"; "NONE".
QString token(Role role);
std::optional<Role> fromToken(const QString& token);

// The role of each input 0..71.
using InputRoles = std::array<Role, Codeset::kInputs>;

// The layout that the shipped arcade codeset A is made for: an input whose key in that codeset is
// MAME's default for a role's function has that role (L Ctrl: Player 1 Button 1, "1": Player 1
// Start, Tab: Menu, Esc: Exit, P: Pause), with two exceptions: the terminals E to H, which are
// player 2's buttons 5 to 8 but send the keys of MAME's player 3 joystick, have those buttons;
// and Enter, which that codeset sends for the emulator's menu, has no role rather than player
// 3's third button. No input has Save State or Load State: MAME's are F7 with Shift and F7, and
// that codeset sends no F7.
const InputRoles& defaults();

}  // namespace pallix::roles
