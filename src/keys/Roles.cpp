#include "Roles.h"

#include <string_view>

#include "BoardTerminals.h"

namespace pallix::roles {
namespace {

// Display words and file words of the actions and commands, in their order.
struct Words {
    const char* display;
    const char* token;
};
constexpr std::array<Words, kActions> kActionWords{{
    {"Up", "UP"},
    {"Down", "DOWN"},
    {"Left", "LEFT"},
    {"Right", "RIGHT"},
    {"Button 1", "BUTTON1"},
    {"Button 2", "BUTTON2"},
    {"Button 3", "BUTTON3"},
    {"Button 4", "BUTTON4"},
    {"Button 5", "BUTTON5"},
    {"Button 6", "BUTTON6"},
    {"Button 7", "BUTTON7"},
    {"Button 8", "BUTTON8"},
    {"Start", "START"},
    {"Coin", "COIN"},
}};
constexpr std::array<Words, kCommands> kCommandWords{{
    {"Menu", "MENU"},
    {"Exit", "EXIT"},
    {"Pause", "PAUSE"},
    {"Save State", "SAVE_STATE"},
    {"Load State", "LOAD_STATE"},
}};

const board::Terminal& terminalNamed(std::string_view name) {
    for (const auto* row : {&board::kTopRow, &board::kBottomRow})
        for (const board::Terminal& t : *row)
            if (name == t.name) return t;
    Q_UNREACHABLE();
}

InputRoles makeDefaults() {
    InputRoles roles;
    roles.fill(kNone);
    // A terminal's role on both layers, or on each.
    const auto both = [&](const char* terminal, Role role) {
        const board::Terminal& t = terminalNamed(terminal);
        roles[std::size_t(t.normal)] = role;
        if (t.shifted >= 0) roles[std::size_t(t.shifted)] = role;
    };
    const auto shifted = [&](const char* terminal, Role role) {
        roles[std::size_t(terminalNamed(terminal).shifted)] = role;
    };
    using A = Action;
    // Joysticks 1 and 2: arrows and R, F, D, G.
    both("U1", playerRole(1, A::Up));
    both("D1", playerRole(1, A::Down));
    both("L1", playerRole(1, A::Left));
    both("R1", playerRole(1, A::Right));
    both("U2", playerRole(2, A::Up));
    both("D2", playerRole(2, A::Down));
    both("L2", playerRole(2, A::Left));
    both("R2", playerRole(2, A::Right));
    // Player 1's buttons 1 to 8 (L Ctrl, L Alt, Space, L Shift, Z, X, C, V), start 1 and coin 5.
    const char* const player1[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    const char* const player2[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    for (int i = 0; i < 8; ++i) {
        both(player1[i], playerRole(1, static_cast<A>(int(A::Button1) + i)));
        both(player2[i], playerRole(2, static_cast<A>(int(A::Button1) + i)));
    }
    both("I", playerRole(1, A::Start));
    both("K", playerRole(1, A::Coin));
    both("J", playerRole(2, A::Start));
    both("L", playerRole(2, A::Coin));
    // The cabinet's buttons: Esc, P, Tab; Enter, 9, F1, 0 and F2 have none; 3, 7, 4 and 8 are
    // the starts and coins of players 3 and 4.
    both("M", commandRole(Command::Exit));
    both("O", commandRole(Command::Pause));
    both("Q", commandRole(Command::Menu));
    both("N", playerRole(3, A::Start));
    both("P", playerRole(3, A::Coin));
    both("R", playerRole(4, A::Start));
    both("T", playerRole(4, A::Coin));
    for (const char* none : {"S", "U", "W", "V", "X"}) both(none, kNone);
    // Shift held: the starts leave the game, the coins pause it, buttons 1 and A open the menu,
    // buttons 2 and B (Enter) choose in it.
    for (const char* start : {"I", "J"}) shifted(start, commandRole(Command::Exit));
    for (const char* coin : {"K", "L"}) shifted(coin, commandRole(Command::Pause));
    for (const char* first : {"1", "A"}) shifted(first, commandRole(Command::Menu));
    for (const char* second : {"2", "B"}) shifted(second, kNone);
    return roles;
}

}  // namespace

QString displayName(Role role) {
    if (!isRole(role)) return QStringLiteral("No role");
    if (const int player = playerOf(role))
        return QStringLiteral("Player %1 %2")
            .arg(player)
            .arg(QLatin1String(kActionWords[std::size_t(actionOf(role))].display));
    return QLatin1String(kCommandWords[std::size_t(commandOf(role))].display);
}

QString token(Role role) {
    if (!isRole(role)) return QStringLiteral("NONE");
    if (const int player = playerOf(role))
        return QStringLiteral("P%1_%2").arg(player).arg(
            QLatin1String(kActionWords[std::size_t(actionOf(role))].token));
    return QLatin1String(kCommandWords[std::size_t(commandOf(role))].token);
}

std::optional<Role> fromToken(const QString& word) {
    if (word == QLatin1String("NONE")) return kNone;
    for (Role role = 0; role < kRoles; ++role)
        if (token(role) == word) return role;
    return std::nullopt;
}

const InputRoles& defaults() {
    static const InputRoles roles = makeDefaults();
    return roles;
}

}  // namespace pallix::roles
