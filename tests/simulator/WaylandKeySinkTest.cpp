#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <functional>

#include "ScopedEnv.h"
#include "simulator/KeySink.h"
#include "simulator/KeyTable.h"

namespace pallix::test {
namespace {

using namespace std::chrono_literals;

// Stands in for wtype: writes "start ARGUMENTS" when it starts and "end" when it ends, after a
// moment's typing; a run told to sleep (-s) holds until it is ended, and then writes "ended". The
// keyboard kept between runs (nothing but a sleep) is written down in keepers.
const char* const kTypist = R"sh(#!/bin/sh
here="$(dirname "$0")"
if [ $# = 2 ] && [ "$1" = -s ]; then
  echo "$*" >> "$here/keepers"
  exec sleep 60
fi
log="$here/runs"
echo "start $*" >> "$log"
for a in "$@"; do
  if [ "$a" = -s ]; then
    trap 'kill $nap 2>/dev/null; echo ended >> "$log"; exit 0' TERM
    sleep 60 & nap=$!
    wait $nap
    exit 0
  fi
done
sleep 0.05
echo end >> "$log"
)sh";

// Lets events run until `done` holds, or the time is up; whether it held.
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void runEventsFor(std::chrono::milliseconds time) {
    runEventsUntil([] { return false; }, time);
}

class WaylandKeySinkTest : public ::testing::Test {
protected:
    WaylandKeySinkTest() {
        const QString program = dir.filePath(QStringLiteral("wtype"));
        QFile file(program);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTypist);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        sink = sim::makeWaylandKeySink(program);
    }

    QStringList runs() const { return lines(QStringLiteral("runs")); }
    QStringList lines(const QString& name) const {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Runs come one at a time: each "start" line is followed by its "end" or "ended".
    bool runsTakeTurns() const {
        const QStringList lines = runs();
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(u"start") != (i % 2 == 0)) return false;
        return lines.size() % 2 == 0;
    }

    static int at(char c) { return *sim::positionOfChar(c); }

    ScopedEnv display{"WAYLAND_DISPLAY", "wayland-test"};
    QTemporaryDir dir;
    std::unique_ptr<sim::KeySink> sink;
};

// A reply's keys, a key every 2 ms as the encoder types: every run's keys in the order typed,
// each run after the one before has ended.
TEST_F(WaylandKeySinkTest, AReplyArrivesInOrderOneRunAtATime) {
    ASSERT_TRUE(sink);
    for (const char c : std::string("pxlpxlok")) {
        sink->key(at(c), true);
        sink->key(at(c), false);
        runEventsFor(2ms);
    }
    const QString expected =
        "-P 0x70 -p 0x70 -P 0x78 -p 0x78 -P 0x6c -p 0x6c -P 0x70 -p 0x70 -P 0x78 -p 0x78 "
        "-P 0x6c -p 0x6c -P 0x6f -p 0x6f -P 0x6b -p 0x6b";
    const auto typed = [&] {
        QStringList keys;
        for (const QString& line : runs())
            if (line.startsWith(u"start ")) keys << line.mid(6);
        return keys.join(u' ');
    };
    EXPECT_TRUE(runEventsUntil([&] { return typed() == expected && runsTakeTurns(); }, 10s))
        << runs().join(u'\n').toStdString();
    // One more keeps a keyboard between the runs.
    EXPECT_EQ(lines(QStringLiteral("keepers")), QStringList{"-s 2000000"});
}

// Keys held across runs: a run that ends with keys down holds them until the next key event
// ends it; the next run presses again the keys that stay down. A key goes down and up once.
TEST_F(WaylandKeySinkTest, HeldKeysStayDownUntilReleased) {
    ASSERT_TRUE(sink);
    struct Step {
        char key;
        bool down;
        std::vector<const char*> newRuns;  // the lines that the step adds to the runs
    };
    const Step steps[] = {
        {'a', false, {}},  // up without down: nothing
        {'a', true, {"start -P 0x61 -s 2000000"}},
        {'a', true, {}},  // down again: nothing
        {'b', true, {"ended", "start -P 0x61 -P 0x62 -s 2000000"}},
        {'a', false, {"ended", "start -P 0x62 -s 2000000"}},
        {'b', false, {"ended"}},
    };
    QStringList expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.key << (step.down ? " down" : " up"));
        sink->key(at(step.key), step.down);
        for (const char* line : step.newRuns) expected << QString::fromLatin1(line);
        EXPECT_TRUE(runEventsUntil([&] { return runs() == expected; }, 10s))
            << runs().join(u'\n').toStdString();
        runEventsFor(100ms);
        EXPECT_EQ(runs(), expected);
    }
}

// A compositor without a virtual keyboard: wtype says so and ends at once, the one kept between
// runs as well. The reason is told once, and that one is not started over and over.
TEST(WaylandKeySinkFailure, TheReasonIsToldOnceAndNothingIsStartedOverAndOver) {
    QTemporaryDir dir;
    ScopedEnv display("WAYLAND_DISPLAY", "wayland-test");
    const QString program = dir.filePath(QStringLiteral("wtype"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"sh(#!/bin/sh
echo started >> "$(dirname "$0")/starts"
echo "Compositor does not support the virtual keyboard protocol" >&2
exit 1
)sh");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::unique_ptr<sim::KeySink> sink = sim::makeWaylandKeySink(program);
    ASSERT_TRUE(sink);
    QStringList told;
    sink->onProblem = [&](const QString& reason) { told << reason; };
    ASSERT_TRUE(runEventsUntil([&] { return !told.isEmpty(); }, 5s));
    sink->key(*sim::positionOfChar('a'), true);
    sink->key(*sim::positionOfChar('a'), false);
    runEventsFor(500ms);
    EXPECT_EQ(told, QStringList{QStringLiteral("The simulated encoder could not type through %1: "
                                               "Compositor does not support the virtual keyboard "
                                               "protocol")
                                    .arg(program)});
    QFile starts(dir.filePath(QStringLiteral("starts")));
    ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
    // The kept keyboard once, and the one run of the key's events.
    EXPECT_EQ(starts.readAll().count("started"), 2);
}

// What PALLIX_SIM_TYPING asks for: the focused widget when it is empty; a message, and the
// focused widget, when the way asked for cannot type here or is unknown.
TEST(KeySinkChoice, AWayThatCannotTypeIsToldAndTheFocusedWidgetTypes) {
    ScopedEnv noCompositor("WAYLAND_DISPLAY", "");
    const struct {
        const char* typing;
        const char* problem;
    } cases[] = {
        {"", ""},
        {"wayland", "PALLIX_SIM_TYPING=wayland needs a Wayland compositor (WAYLAND_DISPLAY)"},
        {"xtest", "PALLIX_SIM_TYPING=xtest needs an X server with the XTest extension"},
        {"xtset", "PALLIX_SIM_TYPING=xtset is unknown (xtest or wayland)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typing);
        QString problem;
        EXPECT_TRUE(sim::makeKeySink(QString::fromLatin1(c.typing), &problem));
        EXPECT_EQ(problem.left(qsizetype(std::strlen(c.problem))), QString::fromLatin1(c.problem))
            << problem.toStdString();
        EXPECT_EQ(problem.isEmpty(), *c.problem == '\0');
    }
    ScopedEnv compositor("WAYLAND_DISPLAY", "wayland-test");
    EXPECT_FALSE(sim::makeWaylandKeySink(QStringLiteral("no-such-typist-program")));
}

}  // namespace
}  // namespace pallix::test
