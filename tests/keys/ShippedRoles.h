#pragma once

#include <gtest/gtest.h>

#include <map>

#include "keys/BoardTerminals.h"
#include "keys/Roles.h"
#include "platform/RegularFile.h"
#include "state/CodesetFile.h"

// What the tests of roles and exports know of the shipped codesets and of MAME's defaults.
namespace pallix::test {

// A shipped codeset, with its letter.
inline Codeset shipped(char letter) {
    const FileRead file = readRegularFile(
        QStringLiteral(PALLIX_SHIPPED_CONFIG "/%1.pxz").arg(QChar(letter)), 1 << 20);
    const codesetfile::ParseResult parsed = codesetfile::parse(file.bytes);
    EXPECT_TRUE(parsed.ok()) << letter;
    Codeset codeset;
    if (parsed.ok()) codesetfile::apply(*parsed.contents, codeset);
    codeset.CurrentSet = QChar(letter);
    return codeset;
}

// The input of a terminal's layer.
inline int inputOf(const char* terminal, bool shifted = false) {
    for (int input = 0; input < Codeset::kInputs; ++input) {
        const board::InputTerminal owner = board::terminalOf(input);
        if (QLatin1String(owner.terminal->name) == QLatin1String(terminal) &&
            owner.shifted == shifted)
            return input;
    }
    ADD_FAILURE() << terminal;
    return 0;
}

// MAME 0.251's default key of each role's function that has one (for the emulator's commands the
// first key of the default sequence); the real program confirms them.
struct MameDefault {
    int key;
    roles::Role role;
};
inline const MameDefault kMameDefaults[] = {
    {83, roles::playerRole(1, roles::Action::Up)},
    {84, roles::playerRole(1, roles::Action::Down)},
    {79, roles::playerRole(1, roles::Action::Left)},
    {89, roles::playerRole(1, roles::Action::Right)},
    {58, roles::playerRole(1, roles::Action::Button1)},
    {60, roles::playerRole(1, roles::Action::Button2)},
    {61, roles::playerRole(1, roles::Action::Button3)},
    {44, roles::playerRole(1, roles::Action::Button4)},
    {46, roles::playerRole(1, roles::Action::Button5)},
    {47, roles::playerRole(1, roles::Action::Button6)},
    {48, roles::playerRole(1, roles::Action::Button7)},
    {49, roles::playerRole(1, roles::Action::Button8)},
    {2, roles::playerRole(1, roles::Action::Start)},
    {6, roles::playerRole(1, roles::Action::Coin)},
    {20, roles::playerRole(2, roles::Action::Up)},
    {34, roles::playerRole(2, roles::Action::Down)},
    {33, roles::playerRole(2, roles::Action::Left)},
    {35, roles::playerRole(2, roles::Action::Right)},
    {31, roles::playerRole(2, roles::Action::Button1)},
    {32, roles::playerRole(2, roles::Action::Button2)},
    {17, roles::playerRole(2, roles::Action::Button3)},
    {18, roles::playerRole(2, roles::Action::Button4)},
    {19, roles::playerRole(2, roles::Action::Button5)},
    {3, roles::playerRole(2, roles::Action::Start)},
    {7, roles::playerRole(2, roles::Action::Coin)},
    {24, roles::playerRole(3, roles::Action::Up)},
    {38, roles::playerRole(3, roles::Action::Down)},
    {37, roles::playerRole(3, roles::Action::Left)},
    {39, roles::playerRole(3, roles::Action::Right)},
    {64, roles::playerRole(3, roles::Action::Button1)},
    {57, roles::playerRole(3, roles::Action::Button2)},
    {43, roles::playerRole(3, roles::Action::Button3)},
    {4, roles::playerRole(3, roles::Action::Start)},
    {8, roles::playerRole(3, roles::Action::Coin)},
    {96, roles::playerRole(4, roles::Action::Up)},
    {98, roles::playerRole(4, roles::Action::Down)},
    {92, roles::playerRole(4, roles::Action::Left)},
    {102, roles::playerRole(4, roles::Action::Right)},
    {99, roles::playerRole(4, roles::Action::Button1)},
    {104, roles::playerRole(4, roles::Action::Button2)},
    {108, roles::playerRole(4, roles::Action::Button3)},
    {5, roles::playerRole(4, roles::Action::Start)},
    {9, roles::playerRole(4, roles::Action::Coin)},
    {16, roles::commandRole(roles::Command::Menu)},
    {110, roles::commandRole(roles::Command::Exit)},
    {26, roles::commandRole(roles::Command::Pause)},
    // F7 with Shift saves, F7 alone loads; the shipped A sends no F7.
    {118, roles::commandRole(roles::Command::SaveState)},
    {118, roles::commandRole(roles::Command::LoadState)},
};

// Where the default roles depart from MAME's defaults, input by input (README says why).
inline std::map<int, roles::Role> defaultRoleExceptions() {
    std::map<int, roles::Role> exceptions;
    // E to H are player 2's buttons 5 to 8, sending I, K, J and L (MAME's player 3 joystick).
    const char* const buttons[] = {"E", "F", "G", "H"};
    for (int i = 0; i < 4; ++i)
        for (bool shifted : {false, true})
            exceptions[inputOf(buttons[i], shifted)] =
                roles::playerRole(2, static_cast<roles::Action>(int(roles::Action::Button5) + i));
    // Enter chooses in the emulator's menu: no role.
    for (const auto& [terminal, shifted] :
         {std::pair{"S", false}, std::pair{"S", true}, std::pair{"2", true}, std::pair{"B", true}})
        exceptions[inputOf(terminal, shifted)] = roles::kNone;
    return exceptions;
}

}  // namespace pallix::test
