/*
 * Checks the simulated control panel window against a RecordedEncoder, mostly by driving its
 * controls with mouse events at their centres and comparing the key events the device records. The
 * fixture programs the device with distinctCodes before building the panel, so every input types a
 * different position and each expected Typed entry names exactly one input through key(). A left
 * press holds an input closed only while the button is down, and a right press and release toggles
 * a latch. device.typing() hands back only the events since its last call, which is why some tests
 * call it just to discard earlier ones.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "SimulatorTestSupport.h"
#include "simulator/KeyTable.h"
#include "simulator/PanelWindow.h"

namespace pallix::test {
namespace {

using sim::PanelInput;

// Presses at the centre so the event lands inside the control whatever its size.
void press(PanelInput* control, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(control, button, Qt::NoModifier, control->rect().center());
}
void release(PanelInput* control, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(control, button, Qt::NoModifier, control->rect().center());
}
void click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}
// A right press and release: the pair that toggles an input's latch, as
// ARightClickKeepsAnInputClosed shows.
void rightClick(PanelInput* control) {
    press(control, Qt::RightButton);
    release(control, Qt::RightButton);
}

// Callers pass positions from distinctCodes, each of which has a key in the table, so the lookup
// is dereferenced directly.
QString labelOf(int position) {
    return QString::fromLatin1(sim::keyAtPosition(position)->label);
}

// Every input of the codeset gets a key of its own: input i the key `keys[i]`.
Codes distinctCodes() {
    // Value-initialised: inputs left over when fewer than kInputs positions have keys stay at code
    // 0.
    Codes codes{};
    int next = 0;
    // Walks positions 1 to 129 in order and gives the next input each position that has a key; if
    // positions 1, 2 and 4 were the first with keys, inputs 0, 1 and 2 would get 1, 2 and 4. The
    // loop stops once every input has a position.
    for (int position = 1; position <= 129 && next < protocol::kInputs; ++position)
        if (sim::keyAtPosition(position))
            codes[static_cast<std::size_t>(next++)] = static_cast<std::uint8_t>(position);
    return codes;
}

class PanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The device is programmed before the panel exists, so the panel is built with these codes
        // already in the encoder.
        device.program(codes);
        panel = std::make_unique<sim::PanelWindow>(device.encoder);
    }
    // The panel goes before the device it was built on.
    void TearDown() override { panel.reset(); }
    // The position programmed for an input: the key its down and up events carry in
    // device.typing().
    int key(int input) const { return codes[static_cast<std::size_t>(input)]; }

    RecordedEncoder device;
    Codes codes = distinctCodes();
    std::unique_ptr<sim::PanelWindow> panel;
};

// The panel keeps its size: its title bar offers minimise and close, and no maximise.
TEST_F(PanelWindowTest, ItsTitleBarOffersNoMaximise) {
    panel->show();
    // Equal minimum and maximum sizes fix the window's size.
    EXPECT_EQ(panel->minimumSize(), panel->maximumSize());
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
}

// Where the encoder's keys turn out not to reach the program, as on a compositor that offers no
// virtual keyboard, the panel says so in its own window, as long as it is open.
TEST(PanelProblem, WhyTheKeysDoNotArriveIsShownOnThePanel) {
    // A sink that drops every key; the test needs only the onProblem hook that setting up the
    // encoder or panel fills in.
    struct Keys : sim::KeySink {
        void key(int, bool) override {}
    };
    // The reference is taken before the sink is moved into the encoder, which then owns it; the
    // test calls onProblem through it.
    auto owned = std::make_unique<Keys>();
    Keys& keys = *owned;
    VirtualEventPump pump;
    sim::SimulatedEncoder encoder(pump, std::move(owned));
    sim::PanelWindow panel(encoder);
    panel.show();
    const auto* line = panel.findChild<QLabel*>(QStringLiteral("typingProblem"));
    ASSERT_TRUE(line);
    // Hidden and empty until a problem is reported.
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(panel.problemText(), QString());

    const QString reason = QStringLiteral(
        "The simulated encoder could not type through /usr/bin/wtype: Compositor does not "
        "support the virtual keyboard protocol");
    // Calling the installed callback reports the problem as the sink itself would.
    ASSERT_TRUE(keys.onProblem);
    keys.onProblem(reason);
    EXPECT_EQ(panel.problemText(), reason);
    EXPECT_TRUE(line->isVisible());
    // Shown as the text it is, and within the panel.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_TRUE(panel.rect().contains(line->geometry()));
    // The same reason is kept by the encoder, not only shown in the panel's label.
    EXPECT_EQ(encoder.typingProblem(), reason);
}

TEST_F(PanelWindowTest, TheBoardHasTheTerminalsOfTheEncoder) {
    // Terminal, normal input, shifted input.
    const std::tuple<const char*, int, int> cases[] = {
        {"1", 30, 62}, {"8", 31, 63}, {"I", 14, 46}, {"O", 8, 40},  {"R1", 6, -1}, {"U1", 0, -1},
        {"Q", 38, 70}, {"W", 32, 64}, {"A", 22, 54}, {"H", 17, 49}, {"P", 9, 41},  {"R2", 1, -1},
        {"L2", 3, -1}, {"D2", 5, -1}, {"U2", 7, -1}, {"X", 33, 65},
    };
    for (const auto& [name, normal, shifted] : cases) {
        PanelInput* control = panel->terminal(QString::fromLatin1(name));
        ASSERT_TRUE(control) << name;
        EXPECT_EQ(control->normalInput(), normal) << name;
        EXPECT_EQ(control->shiftedInput(), shifted) << name;
    }
    // The shift is no terminal: it is reached through setShifted and shiftControl.
    EXPECT_FALSE(panel->terminal(QStringLiteral("SH")));
    for (int input = 0; input < 8; ++input) {
        ASSERT_TRUE(panel->joystick(input));
        EXPECT_EQ(panel->joystick(input)->input(), input);
    }
    // Joystick 0 and terminal U1 drive the same input 0, and joystick 1 and R2 input 1, which
    // TwoControlsOfOneInputCloseItOnce relies on.
    EXPECT_EQ(panel->joystick(0)->terminal(), "U1");
    EXPECT_EQ(panel->joystick(1)->terminal(), "R2");
}

TEST_F(PanelWindowTest, EachInputShowsTheKeyTheEncoderTypesForIt) {
    EXPECT_EQ(panel->terminal(QStringLiteral("1"))->keyLabel(), labelOf(key(30)));
    EXPECT_EQ(panel->terminal(QStringLiteral("U1"))->keyLabel(), labelOf(key(0)));
    EXPECT_EQ(panel->joystick(7)->keyLabel(), labelOf(key(7)));
    EXPECT_TRUE(panel->terminal(QStringLiteral("1"))->toolTip().contains(labelOf(key(30))));

    panel->setShifted(true);
    // With the shift on, terminal 1 reports its shifted input 62, and its label follows.
    EXPECT_EQ(panel->terminal(QStringLiteral("1"))->input(), 62);
    EXPECT_EQ(panel->terminal(QStringLiteral("1"))->keyLabel(), labelOf(key(62)));
    // U1 has no shifted input, so it keeps input 0's key in the shifted layer.
    EXPECT_EQ(panel->terminal(QStringLiteral("U1"))->keyLabel(), labelOf(key(0)));
    // Clicking the shift control toggles the layer back off.
    click(panel->shiftControl());
    EXPECT_FALSE(panel->shifted());
    EXPECT_EQ(panel->terminal(QStringLiteral("1"))->keyLabel(), labelOf(key(30)));
}

TEST_F(PanelWindowTest, TheLabelsFollowEachUpload) {
    // codesCycling with one value gives every input position 61, which the panel labels Spc.
    device.program(codesCycling(std::array<std::uint8_t, 1>{61}));
    EXPECT_EQ(panel->terminal(QStringLiteral("A"))->keyLabel(), "Spc");
    EXPECT_EQ(panel->joystick(0)->keyLabel(), "Spc");
    // Custom mode off: the encoder's own set.
    device.program(codesCycling(std::array<std::uint8_t, 1>{61}), 0);
    EXPECT_EQ(panel->joystick(0)->keyLabel(), "Up");
    EXPECT_TRUE(panel->statusText().contains("own set"));
    // An input that types nothing shows no key.
    device.program(Codes{}, 1);
    EXPECT_EQ(panel->joystick(0)->keyLabel(), "");
    EXPECT_TRUE(panel->statusText().contains("uploaded"));
}

TEST_F(PanelWindowTest, TheLeftButtonHoldsAnInputClosed) {
    PanelInput* a = panel->terminal(QStringLiteral("A"));
    press(a);
    EXPECT_TRUE(a->isClosed());
    // The press types the key down at once, with no pump run in between.
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{key(22), true}}));
    release(a);
    EXPECT_FALSE(a->isClosed());
    // Only the key up: the earlier call already took the key down.
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{key(22), false}}));
}

TEST_F(PanelWindowTest, TheShiftChoosesTheShiftedInput) {
    PanelInput* a = panel->terminal(QStringLiteral("A"));
    panel->setShifted(true);
    // Pressed while shifted, so input 54 closes rather than 22.
    press(a);
    // Changing the shift while the button is held opens the input that closed.
    panel->setShifted(false);
    // The release opens 54, the input that closed, although the shift is now off.
    release(a);
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{key(54), true}, {key(54), false}}));
}

TEST_F(PanelWindowTest, ARightClickKeepsAnInputClosed) {
    PanelInput* up = panel->joystick(0);
    PanelInput* one = panel->terminal(QStringLiteral("1"));
    rightClick(up);
    rightClick(one);
    EXPECT_TRUE(up->isLatched());
    EXPECT_TRUE(up->isClosed());
    // A left click on a kept switch changes nothing.
    press(up);
    release(up);
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{key(0), true}, {key(30), true}}));
    // The second right click unlatches and types only joystick 0's key up; terminal 1 stays
    // closed.
    rightClick(up);
    EXPECT_FALSE(up->isClosed());
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{key(0), false}}));
}

TEST_F(PanelWindowTest, TwoControlsOfOneInputCloseItOnce) {
    PanelInput* stick = panel->joystick(0);
    PanelInput* terminal = panel->terminal(QStringLiteral("U1"));
    rightClick(stick);
    // Input 0 is already closed by the latched joystick, so the terminal's press adds no key down.
    press(terminal);
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{key(0), true}}));
    release(terminal);
    EXPECT_TRUE(device.typing().empty());  // the joystick still holds it
    rightClick(stick);
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{key(0), false}}));
}

TEST_F(PanelWindowTest, ASwitchStillClosedWhenTheProgramLetsGoIsTyped) {
    // kIdentify makes the program hold the device; settle lets it reach that state before the
    // switch is closed.
    device.send(protocol::kIdentify);
    device.settle();
    EXPECT_TRUE(panel->statusText().contains("Busy"));
    // Latched while the program holds the device: nothing is typed yet.
    rightClick(panel->joystick(2));
    EXPECT_TRUE(device.typing().empty());
    device.send(protocol::kRelease);
    // "ok", then the key of the closed switch.
    const std::vector<Typed> typed = device.typing();
    // Four events for o and k, each down and up, then the switch's key down.
    ASSERT_EQ(typed.size(), 5u);
    EXPECT_EQ(typed.back(), (Typed{key(2), true}));
    EXPECT_FALSE(panel->statusText().contains("Busy"));
}

TEST_F(PanelWindowTest, ClosingThePanelOpensEverySwitch) {
    panel->show();
    rightClick(panel->joystick(0));
    // Discards the latch's key down so that only what closing types is checked.
    device.typing();
    panel->close();
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{key(0), false}}));
    EXPECT_FALSE(panel->joystick(0)->isLatched());
}

TEST_F(PanelWindowTest, ThePanelNeverTakesTheKeyboardFocus) {
    // An active main window with a focused field stands for the program the panel must not take
    // focus from.
    QWidget main;
    auto* reply = new QLineEdit(&main);
    main.show();
    QApplication::setActiveWindow(&main);
    reply->setFocus();
    QCoreApplication::processEvents();

    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    panel->show();
    QCoreApplication::processEvents();
    // Showing the panel leaves the main window active.
    EXPECT_EQ(QApplication::activeWindow(), &main) << "after show";
    press(panel->joystick(0));
    release(panel->joystick(0));
    click(panel->shiftControl());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_EQ(QApplication::focusWidget(), reply);
    // No child of the panel accepts focus, whatever its class.
    for (QWidget* child : panel->findChildren<QWidget*>())
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->metaObject()->className();
}

}  // namespace
}  // namespace pallix::test
