#include <QTest>

#include "AppFixture.h"
#include "simulator/PanelWindow.h"

namespace pallix::test {
namespace {

using sim::PanelInput;

// The whole program against the simulated encoder, with the control panel wired to the encoder.
class PanelAppTest : public AppFixture {
protected:
    void SetUp() override {
        simOptions.memoryPath = folder.path() + QStringLiteral("/encoder-memory");
    }
    void TearDown() override {
        panel.reset();
        AppFixture::TearDown();
    }

    // Starts the program, connected, with the panel beside it.
    void ready() {
        ASSERT_FALSE(startAndActivate());
        ASSERT_EQ(app->window.status(), status::kReady);
        panel = std::make_unique<sim::PanelWindow>(*encoder);
        pump.advance(100ms);
    }
    // Chooses a codeset with its letter button and uploads it with the upload button.
    void upload(QChar letter) {
        click(app->window.imgPS[static_cast<std::size_t>(letter.unicode() - u'A')]);
        ASSERT_EQ(app->codeset.CurrentSet, QString(letter));
        const int before = encoder->uploadsCompleted();
        click(app->window.Image1);
        ASSERT_EQ(encoder->uploadsCompleted(), before + 1);
        ASSERT_EQ(app->window.status(), status::kReady);
        pump.advance(100ms);  // the release's "ok" typed
    }
    void restart() {
        panel.reset();
        app.reset();
        encoder.reset();
        ready();
    }

    static void press(PanelInput* control, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(control, button, Qt::NoModifier, control->rect().center());
    }
    static void release(PanelInput* control, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(control, button, Qt::NoModifier, control->rect().center());
    }
    // Lets the encoder type what the panel asked for.
    void typed() { pump.advance(50ms); }

    bool shown() const { return !app->window.lbl_Test->isHidden(); }
    QString caption() const { return app->window.lbl_Test->text(); }

    // Every input on the board shows the label that the current codeset gives it, in both
    // layers.
    void expectLabelsOfTheCurrentCodeset() {
        for (bool shifted : {false, true}) {
            panel->setShifted(shifted);
            for (const char* name :
                 {"1", "8", "I", "O", "U1", "R1", "W", "A", "H", "P", "R2", "D2", "R", "X"}) {
                const PanelInput* control = panel->terminal(QString::fromLatin1(name));
                EXPECT_EQ(control->keyLabel(), app->codeset.KeyLabel[control->input()])
                    << name << (shifted ? " shifted" : "");
            }
        }
        panel->setShifted(false);
        for (int input = 0; input < 8; ++input)
            EXPECT_EQ(panel->joystick(input)->keyLabel(), app->codeset.KeyLabel[input]);
    }

    std::unique_ptr<sim::PanelWindow> panel;
};

TEST_F(PanelAppTest, JoystickOneUpShowsUpWhileHeld) {
    ready();
    upload(u'A');
    PanelInput* up = panel->joystick(0);
    press(up);
    typed();
    EXPECT_TRUE(shown());
    EXPECT_EQ(caption(), "UP");
    release(up);
    typed();
    EXPECT_FALSE(shown());
    EXPECT_EQ(app->inputTest.HeldKeys, (std::vector<short>{0, 0}));
}

TEST_F(PanelAppTest, TwoInputsHeldShowMultiple) {
    ready();
    upload(u'A');
    PanelInput* up = panel->joystick(0);
    PanelInput* one = panel->terminal(QStringLiteral("1"));
    press(one, Qt::RightButton);  // kept closed
    release(one, Qt::RightButton);
    typed();
    EXPECT_EQ(caption(), "Control");  // L Ctrl alone
    press(up);
    typed();
    EXPECT_TRUE(shown());
    EXPECT_EQ(caption(), "Multiple");
    release(up);
    press(one, Qt::RightButton);
    release(one, Qt::RightButton);
    typed();
    EXPECT_FALSE(shown());
    EXPECT_EQ(app->inputTest.HeldKeys, (std::vector<short>{0, 0}));
}

TEST_F(PanelAppTest, TheShiftedLayerTypesTheShiftedKeys) {
    ready();
    upload(u'A');
    // Set A: start 1 (terminal I) is Esc while the shift is held.
    panel->setShifted(true);
    PanelInput* start1 = panel->terminal(QStringLiteral("I"));
    press(start1);
    typed();
    EXPECT_EQ(caption(), "ESC");
    release(start1);
    panel->setShifted(false);
    press(start1);
    typed();
    EXPECT_EQ(caption(), "1");
    release(start1);
}

TEST_F(PanelAppTest, TheLabelsFollowEachUpload) {
    ready();
    upload(u'A');
    EXPECT_EQ(panel->joystick(0)->keyLabel(), "Up");
    expectLabelsOfTheCurrentCodeset();
    upload(u'B');
    EXPECT_EQ(panel->joystick(0)->keyLabel(), "W");
    expectLabelsOfTheCurrentCodeset();
    // Loading another codeset without uploading it changes nothing on the panel.
    click(app->window.imgPS[2]);
    EXPECT_EQ(panel->joystick(0)->keyLabel(), "W");
}

TEST_F(PanelAppTest, TheMemoryFileRestoresTheLastUpload) {
    ready();
    upload(u'A');
    upload(u'B');
    const auto codes = encoder->codes();
    restart();
    EXPECT_TRUE(encoder->memoryProblem().isEmpty());
    EXPECT_EQ(encoder->codes(), codes);
    EXPECT_EQ(encoder->mode(), 1);
    EXPECT_EQ(panel->joystick(0)->keyLabel(), "W");
    // And types it: set B's joystick 1 up is W.
    press(panel->joystick(0));
    typed();
    EXPECT_EQ(caption(), "W");
    release(panel->joystick(0));
}

}  // namespace
}  // namespace pallix::test
