/*
 * Checks the input test display, which names the held key in lbl_Test, with a shadow label over a
 * background image, and keeps a list of held keys. Cases call Text1_KeyDown and Text1_KeyUp
 * directly with virtual-key codes and shift masks. Others send Qt key events to the reply field,
 * where virtualKeyCode and virtualKeyEvent turn them into those codes. Later tests drive the
 * display from the simulated encoder's panel inputs through the event pump. The expected HeldKeys
 * begins with two zero placeholders that releases never remove. While DeviceBusy is set, key
 * events are expected to leave the display unchanged.
 */
#include <QKeyEvent>
#include <QTest>
#include <vector>

#include "AppFixture.h"
#include "link/InputTest.h"
#include "link/VirtualKeys.h"
#include "simulator/KeyTable.h"

namespace pallix::test {
namespace {

using Keys = std::vector<short>;

// The input test display of a program that is built but not started: the reply field has the
// focus, and DeviceBusy is clear unless a test sets it.
class InputTestTest : public AppFixture {
protected:
    // start builds the program without activating it, so no handshake runs; SizeKeyList gives the
    // two-placeholder list every test expects at the outset.
    void SetUp() override {
        start();
        app->inputTest.SizeKeyList();
    }

    InputTest& display() { return app->inputTest; }
    Pallix& window() { return app->window; }
    // Judged by lbl_Test alone; FollowsKeyDownsAndUps checks that the shadow and background agree
    // with it.
    bool shown() const { return !app->window.lbl_Test->isHidden(); }
    QString caption() const { return app->window.lbl_Test->text(); }

    // Shows are counted and their captions recorded, from the reply field's key events on.
    void recordShows() {
        // A Show event filter catches a caption that is shown and hidden again within one call, as
        // each key of "ok" is, where reading the label afterwards would find it hidden.
        struct ShowRecorder : QObject {
            QStringList* captions;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Show)
                    *captions << static_cast<QLabel*>(watched)->text();
                // Returning false lets the label handle every event as usual.
                return false;
            }
        };
        auto* recorder = new ShowRecorder;
        recorder->captions = &shows;
        // Parented to the label, the recorder goes away with it; until then it writes into the
        // fixture's shows.
        recorder->setParent(window().lbl_Test);
        window().lbl_Test->installEventFilter(recorder);
    }
    QStringList shows;
};

// One key-down on a fresh display: the name shown.
struct NameCase {
    short keyCode;
    // Modifier mask as the cases pair it: 1 with Shift (16), 2 with Control (17), 4 with Alt (18).
    short shift;
    const char* name;
};

TEST_F(InputTestTest, NamesTheKeyOfAKeyDown) {
    // A single modifier bit with a letter names the modifier (65 with 1 gives "Shift"), while
    // masks of two or more bits (3, 6, 7, 5) name the key itself.
    const NameCase cases[] = {
        {65, 0, "A"},       {48, 0, "0"},       {13, 0, "Enter"},   {36, 0, "Home"},
        {34, 0, "Pg Dwn"},  {8, 0, "Back"},     {32, 0, "Space"},   {191, 0, "/"},
        {220, 0, "\\"},     {192, 0, "~"},      {27, 0, "ESC"},     {38, 0, "UP"},
        {108, 0, "KP ENT"}, {111, 0, "KP /"},   {96, 0, "KP 0"},    {100, 0, "KP 4"},
        {105, 0, "KP 9"},   {112, 0, "F1"},     {123, 0, "F12"},    {124, 0, "F13"},
        {125, 0, "}"},      {16, 1, "Shift"},   {17, 2, "Control"}, {18, 4, "Alt"},
        {65, 1, "Shift"},   {65, 2, "Control"}, {65, 4, "Alt"},     {65, 3, "A"},
        {65, 6, "A"},       {65, 7, "A"},       {123, 5, "F12"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.keyCode << " shift " << c.shift);
        display().Text1_KeyDown(c.keyCode, c.shift);
        EXPECT_TRUE(shown());
        EXPECT_EQ(caption(), QString::fromUtf8(c.name));
        EXPECT_EQ(window().lbl_Shadow->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(display().KeyName, QString::fromUtf8(c.name));
        // The key-up passes mask 0 and must restore the bare placeholders, so each case starts
        // from a fresh display.
        display().Text1_KeyUp(c.keyCode, 0);
        EXPECT_FALSE(shown());
        EXPECT_EQ(display().HeldKeys, (Keys{0, 0}));
    }
}

// A run of key events and what the display and the key list show after each.
struct Step {
    // true for a key-down, false for a key-up.
    bool down;
    short keyCode;
    short shift;
    // DeviceBusy for this step: -1 when true, 0 otherwise.
    bool busy;
    const char* shows;  // nullptr: hidden
    // Expected HeldKeys after the step, placeholders included.
    Keys held;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(InputTestTest, FollowsKeyDownsAndUps) {
    // Two or more held keys show "Multiple". Repeats of a held key neither add it again nor show
    // it again. A Tab key-up, and a key-up whose code is not held (67 here), both drop the most
    // recent key: 66, not 65.
    const SequenceCase cases[] = {
        {"one key down then up",
         {{true, 65, 0, false, "A", {0, 0, 65}}, {false, 65, 0, false, nullptr, {0, 0}}}},
        {"A then B shows Multiple; B up hides, A stays held",
         {{true, 65, 0, false, "A", {0, 0, 65}},
          {true, 66, 0, false, "Multiple", {0, 0, 65, 66}},
          {false, 66, 0, false, nullptr, {0, 0, 65}},
          {false, 65, 0, false, nullptr, {0, 0}}}},
        {"A up first leaves B held",
         {{true, 65, 0, false, "A", {0, 0, 65}},
          {true, 66, 0, false, "Multiple", {0, 0, 65, 66}},
          {false, 65, 0, false, nullptr, {0, 0, 66}}}},
        {"Multiple is not overridden by a modifier",
         {{true, 65, 0, false, "A", {0, 0, 65}}, {true, 16, 1, false, "Multiple", {0, 0, 65, 16}}}},
        {"Shift alone, then A with Shift held",
         {{true, 16, 1, false, "Shift", {0, 0, 16}},
          {true, 65, 1, false, "Multiple", {0, 0, 16, 65}}}},
        {"repeats of a held key change nothing",
         {{true, 65, 0, false, "A", {0, 0, 65}},
          {true, 65, 0, false, "A", {0, 0, 65}},
          {true, 65, 1, false, "A", {0, 0, 65}}}},
        {"a repeat after another key's release does not show again",
         {{true, 65, 0, false, "A", {0, 0, 65}},
          {true, 66, 0, false, "Multiple", {0, 0, 65, 66}},
          {false, 66, 0, false, nullptr, {0, 0, 65}},
          {true, 65, 0, false, nullptr, {0, 0, 65}}}},
        {"Tab down shows nothing and is not held",
         {{true, 9, 0, false, nullptr, {0, 0}}, {false, 9, 0, false, nullptr, {0, 0}}}},
        {"Tab up drops the most recent key and hides",
         {{true, 65, 0, false, "A", {0, 0, 65}},
          {true, 9, 0, false, "A", {0, 0, 65}},
          {false, 9, 0, false, nullptr, {0, 0}}}},
        {"an unknown key up drops the most recent key",
         {{true, 65, 0, false, "A", {0, 0, 65}},
          {true, 66, 0, false, "Multiple", {0, 0, 65, 66}},
          {false, 67, 0, false, nullptr, {0, 0, 65}}}},
        {"the placeholders are never dropped",
         {{false, 65, 0, false, nullptr, {0, 0}}, {false, 9, 0, false, nullptr, {0, 0}}}},
        {"keys while DeviceBusy change nothing",
         {{true, 65, 0, true, nullptr, {0, 0}}, {false, 65, 0, true, nullptr, {0, 0}}}},
        {"a key up while DeviceBusy leaves the display shown",
         {{true, 65, 0, false, "A", {0, 0, 65}}, {false, 65, 0, true, "A", {0, 0, 65}}}},
        {"a key that went down while busy drops the most recent key at its release",
         {{true, 65, 0, false, "A", {0, 0, 65}},
          {true, 66, 0, true, "A", {0, 0, 65}},
          {false, 66, 0, false, nullptr, {0, 0}}}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets DeviceBusy and the list, then sends a key-up for a code no case uses,
        // which hides whatever the previous case left shown.
        app->connection.DeviceBusy = 0;
        display().SizeKeyList();
        display().Text1_KeyUp(0x7fff, 0);  // starts hidden
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << ++index);
            // Set per step, so a case can turn busy between a key's down and its up.
            app->connection.DeviceBusy = step.busy ? -1 : 0;
            if (step.down)
                display().Text1_KeyDown(step.keyCode, step.shift);
            else
                display().Text1_KeyUp(step.keyCode, step.shift);
            EXPECT_EQ(display().HeldKeys, step.held);
            EXPECT_EQ(shown(), step.shows != nullptr);
            // The shadow label and the background image are shown and hidden together with the
            // caption.
            EXPECT_EQ(window().lbl_Shadow->isHidden(), step.shows == nullptr);
            EXPECT_EQ(window().img_TestBG->isHidden(), step.shows == nullptr);
            if (step.shows) {
                EXPECT_EQ(caption(), QString::fromUtf8(step.shows));
                EXPECT_EQ(window().lbl_Shadow->text(), QString::fromUtf8(step.shows));
            } else if (!step.busy) {
                // Busy steps may keep an earlier caption, so only hidden steps that are not busy
                // must have empty text.
                EXPECT_TRUE(caption().isEmpty());
                EXPECT_TRUE(window().lbl_Shadow->text().isEmpty());
            }
        }
    }
}

TEST_F(InputTestTest, MovesTheBackgroundOverTheWindowWhenShown) {
    // Before any key the background sits at (461, 474); a key-down moves it to cover 640 by 450
    // from the origin, and hiding leaves it there.
    EXPECT_EQ(window().img_TestBG->pos(), QPoint(461, 474));
    display().Text1_KeyDown(65, 0);
    EXPECT_EQ(window().img_TestBG->geometry(), QRect(0, 0, 640, 450));
    display().Text1_KeyUp(65, 0);
    EXPECT_TRUE(window().img_TestBG->isHidden());
    EXPECT_EQ(window().img_TestBG->pos(), QPoint(0, 0));
}

TEST_F(InputTestTest, StartUpGivesAFreshKeyList) {
    display().HeldKeys = {0, 0, 65, 66};
    display().SizeKeyList();
    EXPECT_EQ(display().HeldKeys, (Keys{0, 0}));
}

// Through the reply field's own key events, as the device's keys arrive.
TEST_F(InputTestTest, ReplyFieldKeyEventsDriveTheDisplay) {
    QWidget* field = window().Text1;
    // KeypadModifier makes this the keypad 4, code 100, which the name table calls "KP 4".
    QTest::keyPress(field, Qt::Key_4, Qt::KeypadModifier);
    EXPECT_EQ(caption(), "KP 4");
    QTest::keyRelease(field, Qt::Key_4, Qt::KeypadModifier);
    EXPECT_FALSE(shown());

    // Auto-repeat: X11 sends release-and-press pairs; the releases are not key-ups.
    QTest::keyPress(field, Qt::Key_F12);
    EXPECT_EQ(caption(), "F12");
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the release as auto-repeat, so it must not count as a key-up.
        // The presses after it repeat the held F12 (code 123), which stays listed once.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F12, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(field, &release);
        QTest::keyPress(field, Qt::Key_F12);
    }
    EXPECT_TRUE(shown());
    EXPECT_EQ(display().HeldKeys, (Keys{0, 0, 123}));
    QTest::keyRelease(field, Qt::Key_F12);
    EXPECT_FALSE(shown());

    // The Shift key reports itself held when it goes down; a shifted symbol is its key.
    QTest::keyPress(field, Qt::Key_Shift);
    EXPECT_EQ(caption(), "Shift");
    // Exclam with Shift is listed as the 1 key, code 49 ('1'), so the list holds key positions,
    // not characters.
    QTest::keyPress(field, Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(caption(), "Multiple");
    EXPECT_EQ(display().HeldKeys, (Keys{0, 0, 16, '1'}));
    QTest::keyRelease(field, Qt::Key_Exclam, Qt::ShiftModifier);
    // Releasing the symbol and then Shift must leave only the placeholders.
    QTest::keyRelease(field, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(display().HeldKeys, (Keys{0, 0}));

    // Tab stays in the field and is key 9.
    QTest::keyPress(field, Qt::Key_Tab);
    // Tab must not move the focus out of the field, and code 9 neither shows nor is held.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(shown());
    QTest::keyRelease(field, Qt::Key_Tab);

    // A key without a virtual-key code is not seen at all.
    QTest::keyPress(field, Qt::Key_A);
    // Key_Dead_Acute maps to code 0, so its press and release are dropped, and A, still held, is
    // all the list shows.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent dead(type, Qt::Key_Dead_Acute, Qt::NoModifier);
        QApplication::sendEvent(field, &dead);
    }
    EXPECT_EQ(display().HeldKeys, (Keys{0, 0, 65}));
}

// With the device connected, the "ok" of the release command shows its two keys in turn.
TEST_F(InputTestTest, TheReleaseAnswerShowsItsTwoKeys) {
    recordShows();
    // Zero confirms that this activation is the first, the one that runs the handshake.
    ASSERT_FALSE(app->ActivateCount);
    app->Form_Activate();
    ASSERT_EQ(app->window.status(), status::kReady);
    // O and K are each shown and hidden in turn, so only the Show filter records them, and nothing
    // stays shown.
    EXPECT_EQ(shows, (QStringList{"O", "K"}));
    EXPECT_FALSE(shown());
    EXPECT_EQ(display().HeldKeys, (Keys{0, 0}));
}

// After a failed handshake DeviceBusy stays set: the release's answer and the panel show nothing.
TEST_F(InputTestTest, AFailedHandshakeLeavesTheDisplayInactive) {
    // SetUp already built the program and encoder, so both are dropped for start to rebuild them
    // with identifyAs set.
    app.reset();
    encoder.reset();
    simOptions.faults.identifyAs = "abc";
    start();
    recordShows();
    app->Form_Activate();
    ASSERT_EQ(app->window.status(), status::kFailed);
    const int typedBefore = encoder->keysTyped();
    // Panel input 8 is pressed, and 50 ms of pump time lets its key reach the reply field.
    encoder->pressInput(8, true);
    pump.advance(50ms);
    // The key did arrive, so an empty shows list comes from DeviceBusy, not from a lost key.
    ASSERT_GT(encoder->keysTyped(), typedBefore);  // the key reached the reply field
    EXPECT_TRUE(shows.isEmpty());
    EXPECT_EQ(display().HeldKeys, (Keys{0, 0}));
}

// Panel inputs pressed on a connected device: their keys show while held.
TEST_F(InputTestTest, PanelInputsShowWhileHeld) {
    app->Form_Activate();
    ASSERT_EQ(app->window.status(), status::kReady);
    // The expected name follows the key's own path: panel position, simulator key table,
    // virtual-key code, then name.
    const auto key = sim::keyAtPosition(encoder->positionForInput(8));
    ASSERT_TRUE(key);
    const QString name = InputTest::nameOfKey(virtualKeyCode(key->qtKey, key->keypad));

    encoder->pressInput(8, true);
    pump.advance(50ms);
    EXPECT_TRUE(shown());
    EXPECT_EQ(caption(), name);
    // A second held input makes two held keys, hence "Multiple".
    encoder->pressInput(9, true);
    pump.advance(50ms);
    EXPECT_EQ(caption(), "Multiple");
    // Both inputs are released before the pump runs, so one advance delivers both key-ups.
    encoder->pressInput(9, false);
    encoder->pressInput(8, false);
    pump.advance(50ms);
    EXPECT_FALSE(shown());
    EXPECT_EQ(display().HeldKeys, (Keys{0, 0}));
}

// Qt keys and the virtual-key codes they stand for.
struct KeyCodeCase {
    Qt::Key key;
    bool keypad;
    int code;
};

// Keypad digits move from 48–57 to 96–105. Shifted symbols share their key's code (Colon with
// Semicolon at 186, Exclam with 1 at 49). Keypad Home and Delete keep the main codes, and Backtab
// is Tab's 9. F13–F24 run on at 124–135, and keys without a code give 0.
TEST(VirtualKeys, MapsQtKeysToVirtualKeyCodes) {
    const KeyCodeCase cases[] = {
        {Qt::Key_A, false, 65},
        {Qt::Key_Z, false, 90},
        {Qt::Key_0, false, 48},
        {Qt::Key_9, false, 57},
        {Qt::Key_0, true, 96},
        {Qt::Key_9, true, 105},
        {Qt::Key_Asterisk, true, 106},
        {Qt::Key_Plus, true, 107},
        {Qt::Key_Minus, true, 109},
        {Qt::Key_Period, true, 110},
        {Qt::Key_Slash, true, 111},
        {Qt::Key_Enter, true, 13},
        {Qt::Key_Home, true, 36},
        {Qt::Key_Delete, true, 46},
        {Qt::Key_F1, false, 112},
        {Qt::Key_F13, false, 124},
        {Qt::Key_F24, false, 135},
        {Qt::Key_Return, false, 13},
        {Qt::Key_Backspace, false, 8},
        {Qt::Key_Tab, false, 9},
        {Qt::Key_Backtab, false, 9},
        {Qt::Key_Escape, false, 27},
        {Qt::Key_Space, false, 32},
        {Qt::Key_PageUp, false, 33},
        {Qt::Key_PageDown, false, 34},
        {Qt::Key_End, false, 35},
        {Qt::Key_Home, false, 36},
        {Qt::Key_Left, false, 37},
        {Qt::Key_Up, false, 38},
        {Qt::Key_Right, false, 39},
        {Qt::Key_Down, false, 40},
        {Qt::Key_Insert, false, 45},
        {Qt::Key_Delete, false, 46},
        {Qt::Key_Shift, false, 16},
        {Qt::Key_Control, false, 17},
        {Qt::Key_Alt, false, 18},
        {Qt::Key_Semicolon, false, 186},
        {Qt::Key_Colon, false, 186},
        {Qt::Key_Equal, false, 187},
        {Qt::Key_Plus, false, 187},
        {Qt::Key_Comma, false, 188},
        {Qt::Key_Less, false, 188},
        {Qt::Key_Minus, false, 189},
        {Qt::Key_Underscore, false, 189},
        {Qt::Key_Period, false, 190},
        {Qt::Key_Slash, false, 191},
        {Qt::Key_Question, false, 191},
        {Qt::Key_QuoteLeft, false, 192},
        {Qt::Key_AsciiTilde, false, 192},
        {Qt::Key_BracketLeft, false, 219},
        {Qt::Key_Backslash, false, 220},
        {Qt::Key_Bar, false, 220},
        {Qt::Key_BracketRight, false, 221},
        {Qt::Key_Apostrophe, false, 222},
        {Qt::Key_QuoteDbl, false, 222},
        {Qt::Key_Exclam, false, 49},
        {Qt::Key_ParenRight, false, 48},
        {Qt::Key_Asterisk, false, 56},
        {Qt::Key_Dead_Acute, false, 0},
        {Qt::Key_unknown, false, 0},
    };
    for (const KeyCodeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "Qt key 0x" << std::hex << c.key << " keypad " << c.keypad);
        EXPECT_EQ(virtualKeyCode(c.key, c.keypad), c.code);
    }
}

TEST(VirtualKeys, AModifierKeyCountsItselfHeldWhenPressed) {
    // A modifier's press adds its own bit: Shift alone gives 1, and Alt with Control held gives 2
    // + 4 = 6. A Shift release reports 0 though ShiftModifier is still set, and Shift with Control
    // on A gives 1 + 2 = 3.
    const QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(virtualKeyEvent(shiftDown).shift, 1);
    const QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier);
    EXPECT_EQ(virtualKeyEvent(altDown).shift, 6);
    const QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(virtualKeyEvent(shiftUp).shift, 0);
    const QKeyEvent shiftedA(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(virtualKeyEvent(shiftedA).keyCode, 65);
    EXPECT_EQ(virtualKeyEvent(shiftedA).shift, 3);
}

}  // namespace
}  // namespace pallix::test
