// The simulated encoder replying through the keyboard line (PALLIX_SIM_REPLIES=line), with the
// whole program on virtual time: the replies reach the program as the line's key events, and the
// desktop (here the focused reply field, into which the simulator types otherwise) sees none of
// them.
#include <QKeyEvent>
#include <QStringList>

#include "AppFixture.h"

namespace pallix::test {
namespace {

// The text of every key press that reaches a widget: what the desktop typed into it.
class TypedText : public QObject {
public:
    QString text;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) text += static_cast<QKeyEvent*>(event)->text();
        return false;
    }
};

class LineRepliesTest : public AppFixture {
protected:
    void startOnLine() {
        simOptions.repliesOnLine = true;
        start();
        typed.text.clear();
        app->window.Text1->installEventFilter(&typed);
    }
    TypedText typed;
};

TEST_F(LineRepliesTest, TheProgramConnectsAndUploadsWithoutTypingIntoTheDesktop) {
    startOnLine();
    ASSERT_TRUE(app->connection.repliesFromLine());
    app->Form_Activate();
    // The reply field's "F12" is no reply now: the first attempt succeeds, then the release.
    EXPECT_EQ(encoder->received(), (std::vector<std::uint8_t>{0xFF, 0xFE}));
    EXPECT_EQ(app->window.Label1->text(), "Pallix Ready");
    EXPECT_EQ(desktop.messages.size(), 0u);
    click(app->window.imgPS[2]);
    app->upload.Image1_Click();
    EXPECT_EQ(encoder->uploadsCompleted(), 1);
    EXPECT_EQ(app->window.Label1->text(), "Pallix Ready");
    pump.advance(1s);
    EXPECT_EQ(typed.text, "");
    EXPECT_TRUE(app->window.lbl_Test->isHidden());
}

// A panel input held when an exchange begins is waited for, up to half a second: released in
// time, the exchange holds the line; held on, it shares the line, and the desktop sees the
// replies too.
TEST_F(LineRepliesTest, AHeldInputIsWaitedForABoundedTime) {
    struct Case {
        const char* name;
        std::optional<Micros> releasedAfter;
        QString desktopSaw;
    };
    const std::vector<Case> cases{
        {"released after 0.1 s", 100ms, "p"},
        {"held on", std::nullopt, "ppxl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOnLine();
        encoder->pressInput(8, true);  // an input that types P in the device's own set
        if (c.releasedAfter)
            pump.schedule(*c.releasedAfter, [this] { encoder->pressInput(8, false); });
        app->connection.ConnectDevice();
        EXPECT_EQ(app->window.Label1->text(), "Pallix Ready");
        pump.advance(10ms);
        EXPECT_EQ(typed.text, c.desktopSaw);
        TearDown();
    }
}

}  // namespace
}  // namespace pallix::test
