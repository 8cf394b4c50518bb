#include "InputTest.h"

#include <QKeyEvent>
#include <QStringDecoder>

#include "Connection.h"
#include "VirtualKeys.h"
#include "face/Pallix.h"

namespace pallix {

namespace {

constexpr short kPlaceholder = 0;
constexpr std::size_t kPlaceholders = 2;

struct NamedKey {
    int code;
    const char* name;
};

// Names of single keys, tested in this order.
constexpr NamedKey kKeyNames[] = {
    {13, "Enter"},  {36, "Home"},  {35, "End"},   {45, "Insert"},  {46, "Delete"}, {33, "Pg Up"},
    {34, "Pg Dwn"}, {8, "Back"},   {32, "Space"}, {191, "/"},      {190, "."},     {188, ","},
    {222, "'"},     {186, ";"},    {221, "]"},    {219, "["},      {220, "\\"},    {187, "="},
    {189, "-"},     {192, "~"},    {27, "ESC"},   {37, "Left"},    {38, "UP"},     {39, "Right"},
    {40, "Down"},   {106, "KP *"}, {107, "KP +"}, {108, "KP ENT"}, {109, "KP -"},  {110, "KP ."},
    {111, "KP /"},
};

// A modifier state that names a single modifier replaces the key's name.
QString modifierName(int shift) {
    switch (shift) {
        case 1:
            return QStringLiteral("Shift");
        case 2:
            return QStringLiteral("Control");
        case 4:
            return QStringLiteral("Alt");
        default:
            return {};
    }
}

const QString kMultiple = QStringLiteral("Multiple");

}  // namespace

InputTest::InputTest(Pallix& window, const Connection& connection)
    : window_(window), connection_(connection) {
    // Present before start-up sizes it, so that a key event that comes first finds its list.
    SizeKeyList();
}

void InputTest::SizeKeyList() {
    HeldKeys.assign(kPlaceholders, kPlaceholder);
}

QString InputTest::nameOfKey(int keyCode) {
    for (const NamedKey& key : kKeyNames)
        if (key.code == keyCode) return QString::fromLatin1(key.name);
    if (keyCode >= 96 && keyCode <= 105)
        return QStringLiteral("KP ") + QString::number(keyCode - 96);
    if (keyCode >= 112 && keyCode <= 124) return u'F' + QString::number(keyCode - 111);
    // Any other key: the character with that code in the ANSI code page.
    const char byte = static_cast<char>(keyCode & 0xff);
    QStringDecoder decoder("windows-1252");
    if (!decoder.isValid()) return QString(QChar(keyCode & 0xff));
    return decoder.decode(QByteArrayView(&byte, 1));
}

void InputTest::Text1_KeyDown(short keyCode, short shift) {
    if (keyCode == 9 || connection_.DeviceBusy) return;
    for (short held : HeldKeys)
        if (held == keyCode) return;  // the key repeats
    HeldKeys.push_back(keyCode);

    // The highest index less one is the number of keys held.
    const auto highest = static_cast<int>(HeldKeys.size()) - 1;
    if (highest - 1 > 1) {
        KeyName = kMultiple;
    } else {
        KeyName = nameOfKey(keyCode);
        const QString modifier = modifierName(shift);
        if (!modifier.isEmpty()) KeyName = modifier;
    }
    if (!connection_.DeviceBusy) show();
}

void InputTest::Text1_KeyUp(short keyCode, short /*shift*/) {
    if (connection_.DeviceBusy) return;
    // Close up the released key's entry; then the list loses its last entry, whether or not the
    // key was found (a Tab, or a key that went down while the device was busy: the most recent
    // entry goes). The placeholders stay.
    const std::size_t highest = HeldKeys.size() - 1;
    for (std::size_t i = 0; i <= highest; ++i) {
        if (HeldKeys[i] == keyCode) {
            for (std::size_t j = i; j + 1 < HeldKeys.size(); ++j) HeldKeys[j] = HeldKeys[j + 1];
        }
    }
    if (HeldKeys.size() > kPlaceholders) HeldKeys.pop_back();
    hide();
}

void InputTest::keyPressed(const QKeyEvent& event) {
    const VirtualKeyEvent key = virtualKeyEvent(event);
    if (key.keyCode == 0) return;
    Text1_KeyDown(static_cast<short>(key.keyCode), static_cast<short>(key.shift));
}

void InputTest::keyReleased(const QKeyEvent& event) {
    if (event.isAutoRepeat()) return;
    const VirtualKeyEvent key = virtualKeyEvent(event);
    if (key.keyCode == 0) return;
    Text1_KeyUp(static_cast<short>(key.keyCode), static_cast<short>(key.shift));
}

void InputTest::show() {
    window_.img_TestBG->move(0, 0);
    window_.img_TestBG->show();
    window_.lbl_Test->setText(KeyName);
    window_.lbl_Test->show();
    window_.lbl_Shadow->setText(KeyName);
    window_.lbl_Shadow->show();
}

void InputTest::hide() {
    window_.lbl_Test->setText(QString());
    window_.lbl_Test->hide();
    window_.lbl_Shadow->setText(QString());
    window_.lbl_Shadow->hide();
    window_.img_TestBG->hide();
}

}  // namespace pallix
