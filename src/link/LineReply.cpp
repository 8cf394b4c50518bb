#include "LineReply.h"

#include <array>
#include <utility>

#if __has_include(<linux/input-event-codes.h>)
#include <linux/input-event-codes.h>
#define PALLIX_KERNEL_KEY_CODES 1
#endif

namespace pallix {

namespace {

// The keys of the characters of the encoder's replies, by the kernel's key codes; none where
// there is no Linux kernel to read a line from.
#ifdef PALLIX_KERNEL_KEY_CODES
constexpr std::array<std::pair<std::uint16_t, char>, 36> kReplyKeys{{
    {KEY_A, 'a'}, {KEY_B, 'b'}, {KEY_C, 'c'}, {KEY_D, 'd'}, {KEY_E, 'e'}, {KEY_F, 'f'},
    {KEY_G, 'g'}, {KEY_H, 'h'}, {KEY_I, 'i'}, {KEY_J, 'j'}, {KEY_K, 'k'}, {KEY_L, 'l'},
    {KEY_M, 'm'}, {KEY_N, 'n'}, {KEY_O, 'o'}, {KEY_P, 'p'}, {KEY_Q, 'q'}, {KEY_R, 'r'},
    {KEY_S, 's'}, {KEY_T, 't'}, {KEY_U, 'u'}, {KEY_V, 'v'}, {KEY_W, 'w'}, {KEY_X, 'x'},
    {KEY_Y, 'y'}, {KEY_Z, 'z'}, {KEY_1, '1'}, {KEY_2, '2'}, {KEY_3, '3'}, {KEY_4, '4'},
    {KEY_5, '5'}, {KEY_6, '6'}, {KEY_7, '7'}, {KEY_8, '8'}, {KEY_9, '9'}, {KEY_0, '0'},
}};
#else
constexpr std::array<std::pair<std::uint16_t, char>, 0> kReplyKeys{};
#endif

// What a key outside the replies' characters types: no reply holds it.
constexpr char16_t kOtherKey = u'\uFFFD';

}  // namespace

std::optional<char> replyCharacter(std::uint16_t code) {
    for (const auto& [key, character] : kReplyKeys)
        if (key == code) return character;
    return std::nullopt;
}

std::optional<std::uint16_t> replyKey(char character) {
    for (const auto& [key, c] : kReplyKeys)
        if (c == character) return key;
    return std::nullopt;
}

void LineReply::key(const KeyLine::Key& key) {
    if (key.press == KeyLine::Press::Up) return;
    const std::optional<char> character = replyCharacter(key.code);
    text_ += character ? QChar::fromLatin1(*character) : QChar(kOtherKey);
}

}  // namespace pallix
