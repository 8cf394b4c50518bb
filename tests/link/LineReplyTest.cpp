// The device's replies read from the keyboard line: key events by the kernel's key codes.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QStringList>
#include <map>

#include "link/LineReply.h"

namespace pallix {
namespace {

// "P+" a key down, "P-" its key up, "P*" a repeat of the held key; "|" a wait ends and the reply
// is cleared, as the program does after every wait. Keys by their US labels.
QString typed(const QString& events) {
    static const std::map<QString, std::uint16_t> kNames{
        {"P", KEY_P},
        {"X", KEY_X},
        {"L", KEY_L},
        {"O", KEY_O},
        {"K", KEY_K},
        {"1", KEY_1},
        {"2", KEY_2},
        {"Q", KEY_Q},
        {"A", KEY_A},
        {"Z", KEY_Z},
        {"Y", KEY_Y},
        {"M", KEY_M},
        {"LSHIFT", KEY_LEFTSHIFT},
        {"ENTER", KEY_ENTER},
        {"KP1", KEY_KP1},
        {"UP", KEY_UP},
    };
    LineReply reply;
    for (const QString& event : events.split(u' ', Qt::SkipEmptyParts)) {
        if (event == u"|") {
            reply.clear();
            continue;
        }
        const auto key = kNames.find(event.chopped(1));
        EXPECT_NE(key, kNames.end()) << event.toStdString();
        if (key == kNames.end()) continue;
        const QChar press = event.back();
        reply.key({key->second, press == u'+'   ? KeyLine::Press::Down
                                : press == u'*' ? KeyLine::Press::Repeat
                                                : KeyLine::Press::Up});
    }
    return reply.text();
}

TEST(LineReplyTest, RepliesAreReadByKeyPosition) {
    struct Case {
        const char* name;
        QString events;
        QString text;  // what the program compares with the expected reply
    };
    const QString other(QChar(0xFFFD));
    const std::vector<Case> cases{
        {"the identification word", "P+ P- X+ X- L+ L-", "pxl"},
        {"an acknowledgement", "1+ 1-", "1"},
        {"the last acknowledgement and the release's", "O+ O- K+ K-", "ok"},
        {"complete at the last key down, before its key up", "O+ O- K+", "ok"},
        {"keys typed over each other", "O+ K+ O- K-", "ok"},
        {"a wrong key", "P+ P- Q+ Q- L+ L-", "pql"},
        {"a wrong word", "2+ 2-", "2"},
        {"an extra key after the reply", "1+ 1- 1+ 1-", "11"},
        {"an extra key before the reply", "Q+ Q- O+ O- K+ K-", "qok"},
        {"Shift: no capital letter, and no reply", "LSHIFT+ O+ O- K+ K- LSHIFT-", other + "ok"},
        {"Enter is a key like any other", "1+ 1- ENTER+ ENTER-", "1" + other},
        {"the keypad's 1 is not the 1 the device types", "KP1+ KP1-", other},
        {"a joystick's arrow key", "UP+ UP-", other},
        {"a repeat of a held key types again", "1+ 1* 1-", "11"},
        {"a key up alone types nothing", "1- O- K-", ""},
        {"a key held across the end of a wait spoils nothing after it", "O+ O- K+ | K- 1+ 1-", "1"},
        {"a key that goes down at the end of a wait spoils the next reply", "1+ 1- Q+ | Q- 1+ 1-",
         "1"},
        {"a key that goes down after the wait spoils the next reply", "1+ 1- | Q+ Q- 1+ 1-", "q1"},
        // The device types key positions as on a US keyboard, whatever the desktop's layout: on
        // an AZERTY layout the key of the acknowledgement "1" types "&" into a window, and A and
        // Q trade places, as Y and Z do on a QWERTZ layout. Read by position, they stay what the
        // device typed.
        {"keys that other layouts move", "A+ A- Q+ Q- Z+ Z- Y+ Y- M+ M-", "aqzym"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typed(c.events), c.text);
    }
}

// The simulated encoder types the characters of its replies by the same table.
TEST(LineReplyTest, EveryReplyCharacterHasItsKey) {
    for (const char c : QByteArray("abcdefghijklmnopqrstuvwxyz0123456789")) {
        SCOPED_TRACE(c);
        const std::optional<std::uint16_t> key = replyKey(c);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(replyCharacter(*key), c);
    }
    EXPECT_EQ(replyKey('A'), std::nullopt);
    EXPECT_EQ(replyKey(' '), std::nullopt);
    EXPECT_EQ(replyCharacter(KEY_RESERVED), std::nullopt);
}

}  // namespace
}  // namespace pallix
