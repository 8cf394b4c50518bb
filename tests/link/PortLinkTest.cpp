#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWindow>

#include "RecordingPort.h"
#include "VirtualEventPump.h"
#include "link/PortLink.h"

namespace pallix::test {
namespace {

using Call = RecordingPort::Call;

class PortLinkTest : public ::testing::Test {
protected:
    PortLinkTest() {
        window.resize(100, 40);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    VirtualEventPump pump;
    RecordingPort port;
    QWidget window;
    QLineEdit* replyField = new QLineEdit(&window);
    PortLink link{port, pump, *replyField};
};

TEST_F(PortLinkTest, NtPathWritesThenWaitsAfterEachByte) {
    link.WinVersion = 2000;
    link.SendByte(254);
    const std::vector<Call> expected{
        {"Out32", 96, 243}, {"Inp32", 100, 0}, {"Out32", 96, 254}, {"Inp32", 100, 0}};
    EXPECT_EQ(port.folded(), expected);
    EXPECT_EQ(link.PortWriteDone, -1);
    EXPECT_EQ(link.PortByte, 254);
    // The auxiliary form shows no window: the main window stays the only one, active, with the
    // reply field focused.
    QCoreApplication::processEvents();
    const QWindowList windows = QGuiApplication::allWindows();
    EXPECT_EQ(
        std::count_if(windows.begin(), windows.end(), [](QWindow* w) { return w->isVisible(); }),
        1);
    EXPECT_TRUE(window.isActiveWindow());
    EXPECT_TRUE(replyField->hasFocus());
    EXPECT_FALSE(link.form1().tmr_lights.isEnabled());
}

// The status poll gives the reply field the focus back only where the replies are typed into
// it: with the replies read from the keyboard line, the focus stays where the user put it.
TEST_F(PortLinkTest, OnlyRepliesTypedIntoTheWindowTakeTheFocusBack) {
    struct QuietLine : KeyLine {
        void beginExchange() override {}
        void endExchange() override {}
    } line;
    QLineEdit* other = new QLineEdit(&window);
    other->show();
    link.WinVersion = 2000;
    for (KeyLine* keyLine : {static_cast<KeyLine*>(&line), static_cast<KeyLine*>(nullptr)}) {
        SCOPED_TRACE(keyLine ? "from the line" : "typed into the window");
        port.line = keyLine;
        other->setFocus();
        QCoreApplication::processEvents();
        link.SendByte(254);
        QCoreApplication::processEvents();
        EXPECT_EQ(replyField->hasFocus(), keyLine == nullptr);
    }
}

TEST_F(PortLinkTest, NinetyEightPathWaitsBeforeEachByteAndNotAfterTheLast) {
    for (short version : {short{98}, short{0}}) {
        SCOPED_TRACE(version);
        port.calls.clear();
        link.WinVersion = version;
        link.SendByte(255);
        const std::vector<Call> expected{
            {"PortIn", 100, 0}, {"PortOut", 96, 243}, {"PortIn", 100, 0}, {"PortOut", 96, 255}};
        EXPECT_EQ(port.folded(), expected);
    }
}

// Status bit 0 keeps a path polling until it clears; bit 1 alone does not.
TEST_F(PortLinkTest, OnlyStatusBitZeroKeepsAPathWaiting) {
    for (short version : {short{2000}, short{98}}) {
        for (std::uint16_t busy : {std::uint16_t{0x01}, std::uint16_t{0x02}}) {
            SCOPED_TRACE(testing::Message() << "WinVersion " << version << " status " << busy);
            port.calls.clear();
            int reads = 0;
            port.status = [&] { return ++reads <= 3 ? busy : std::uint16_t{0}; };
            link.WinVersion = version;
            link.SendByte(7);
            // Three busy reads, then one clear read, before the first write; one more after.
            const std::size_t readsBeforeFirstWrite =
                std::find_if(port.calls.begin(), port.calls.end(),
                             [](const Call& c) { return c.op.find("Out") != std::string::npos; }) -
                port.calls.begin();
            const std::size_t writes = 2;
            if (version == 2000) {
                // NT: first write, then polls until clear.
                EXPECT_EQ(readsBeforeFirstWrite, 0u);
                EXPECT_EQ(port.calls.size(), writes + (busy == 0x01 ? 5u : 2u));
            } else {
                EXPECT_EQ(readsBeforeFirstWrite, busy == 0x01 ? 4u : 1u);
                EXPECT_EQ(port.calls.size(), writes + (busy == 0x01 ? 5u : 2u));
            }
        }
    }
}

// A controller that never clears bit 0 cannot hang the program: each poll gives up.
TEST_F(PortLinkTest, StuckStatusGivesUpAndTheByteCountsAsSent) {
    port.status = [] { return std::uint16_t{0x01}; };
    for (short version : {short{2000}, short{98}}) {
        port.calls.clear();
        link.WinVersion = version;
        link.SendByte(9);
        std::vector<std::uint16_t> written;
        for (const Call& c : port.calls)
            if (c.op.find("Out") != std::string::npos) written.push_back(c.value);
        EXPECT_EQ(written, (std::vector<std::uint16_t>{243, 9})) << version;
    }
}

TEST_F(PortLinkTest, ValuesOutsideAByteNeverReachAPort) {
    for (short version : {short{2000}, short{98}})
        for (int value : {-1, 256, 1000}) {
            link.WinVersion = version;
            link.SendByte(value);
        }
    EXPECT_TRUE(port.calls.empty());
}

// The timer of the NT path has an interval of 1 ms but fires once per send.
TEST_F(PortLinkTest, NtTimerFiresOncePerSend) {
    link.WinVersion = 2000;
    link.SendByte(1);
    link.SendByte(2);
    pump.advance(50ms);
    int writes = 0;
    for (const Call& c : port.calls) writes += c.op == "Out32";
    EXPECT_EQ(writes, 4);
}

// A send started from an event handler while another one waits does nothing: the send under
// way goes on as if there were none.
TEST_F(PortLinkTest, NestedSendIsRefused) {
    link.WinVersion = 2000;
    bool nested = false;
    port.onWrite = [&](std::uint16_t) {
        if (nested) return;
        nested = true;
        link.SendByte(99);
    };
    link.SendByte(5);
    ASSERT_TRUE(nested) << "no write was made, so no send was started inside one";
    for (const Call& c : port.calls) EXPECT_NE(c.value, 99);
    const std::vector<Call> expected{
        {"Out32", 96, 243}, {"Inp32", 100, 0}, {"Out32", 96, 5}, {"Inp32", 100, 0}};
    EXPECT_EQ(port.folded(), expected);
}

}  // namespace
}  // namespace pallix::test
