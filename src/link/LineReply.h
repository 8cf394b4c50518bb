#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "platform/KeyLine.h"

namespace pallix {

// The encoder's reply read from the keyboard line: the text that its keys would type into the
// reply field on a US layout, taken from the keys' positions (the kernel's key codes), so that the
// desktop's keyboard layout changes nothing. A key down types the character of its key and so
// does each repeat of a key held down, as in a text field; a key that types no character of a
// reply (a modifier, a function key) types one that no reply holds; a key up types nothing.
class LineReply {
public:
    void key(const KeyLine::Key& key);
    const QString& text() const { return text_; }
    void setText(const QString& text) { text_ = text; }
    void clear() { text_.clear(); }

private:
    QString text_;
};

// The character that the key at a kernel key code types in a reply: a lower-case letter or a
// digit. None for every other key.
std::optional<char> replyCharacter(std::uint16_t code);
// The kernel key code of a character of a reply (a lower-case letter or a digit).
std::optional<std::uint16_t> replyKey(char character);

}  // namespace pallix
