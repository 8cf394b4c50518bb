#pragma once

#include <QRect>
#include <QString>
#include <array>
#include <optional>

namespace pallix {

// The keys of the editor's on-screen keyboard. A key's position number is at once the index of
// its button, the number stored for an input in a codeset and the byte the device receives.
namespace keys {

constexpr int kButtons = 130;    // buttons 0..129
constexpr int kShownKeys = 99;   // keys that can be chosen
constexpr int kHiddenKeys = 31;  // buttons that exist but are never shown
constexpr int kStandardSide = 315;

// A button of the keyboard, measures in twips.
struct KeyPosition {
    int number = 0;
    QString caption;
    bool shown = false;
    int left = 0;
    int top = 0;
    int width = kStandardSide;
    int height = kStandardSide;

    // Place and size in pixels (15 twips per pixel).
    QRect pixels() const { return QRect(left / 15, top / 15, width / 15, height / 15); }
};

// Every button 0..129, indexed by its number.
const std::array<KeyPosition, kButtons>& table();

// The button with that number; nothing outside 0..129.
std::optional<KeyPosition> find(int number);

// The label stored and shown for an input that is given the key with this caption: the twelve
// long captions have a short label ("Space" is "Spc", "L Shift" is "LSh", ...); any other
// caption is its own label.
QString ShortLabel(const QString& caption);

// The long captions and their short labels.
struct ShortLabelEntry {
    const char* caption;
    const char* label;
};
extern const std::array<ShortLabelEntry, 12> kShortLabels;

}  // namespace keys
}  // namespace pallix
