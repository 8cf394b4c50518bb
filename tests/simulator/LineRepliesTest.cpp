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
// time, the exchange holds the line; held on, it refuses the exchange, nothing is sent, and the
// user is told why and what to do.
TEST_F(LineRepliesTest, AHeldInputIsWaitedForABoundedTime) {
    struct Case {
        const char* name;
        std::optional<Micros> releasedAfter;
        QString status;
        std::vector<std::uint8_t> received;
        std::size_t messages;
    };
    const std::vector<Case> cases{
        {"released after 0.1 s", 100ms, "Pallix Ready", {0xFF}, 0},
        {"held on", std::nullopt, "Connection Failed", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOnLine();
        encoder->pressInput(8, true);  // an input that types P in the device's own set
        if (c.releasedAfter)
            pump.schedule(*c.releasedAfter, [this] { encoder->pressInput(8, false); });
        app->connection.ConnectDevice();
        EXPECT_EQ(app->window.Label1->text(), c.status);
        EXPECT_EQ(encoder->received(), c.received);
        ASSERT_EQ(desktop.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_TRUE(desktop.messages.front().text.contains(
                "a key is held down on the keyboard or the panel"))
                << desktop.messages.front().text.toStdString();
        }
        pump.advance(10ms);
        // The desktop saw the held input's own key, and no reply.
        EXPECT_EQ(typed.text, "p");
        TearDown();
    }
}

}  // namespace
}  // namespace pallix::test
