/*
 * Tests the simulated encoder in layers: the key table that turns a position into a key, the
 * data-port messages and uploads, the panel inputs that type keys, the order of key events on a
 * real clock, the memory file that keeps the last upload across restarts, and the options read
 * from the environment. Most tests use RecordedEncoder, whose send and program feed bytes as the
 * program does and whose typing() returns the key events recorded since its last call. Only a byte
 * written right after kSetTypematic counts as a message, and upload bytes count only after
 * kIdentify until kRelease.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "HostileFiles.h"
#include "ScopedEnv.h"
#include "SimulatorTestSupport.h"
#include "keys/KeyPositions.h"
#include "platform/QtEventPump.h"
#include "simulator/KeyTable.h"

namespace pallix::test {
namespace {

using sim::keyAtPosition;
using sim::positionOfChar;

// ---- The key table ----

TEST(KeyTableTest, EveryKeyTheEditorOffersIsTypedUnderItsLabel) {
    // Counts the keys the editor shows, so the final check proves the walk met every one of them.
    int shown = 0;
    for (const keys::KeyPosition& button : keys::table()) {
        if (!button.shown) continue;
        ++shown;
        // Every shown editor key must exist in the simulator at the same position, under the same
        // short label and with a nonzero keysym.
        const auto key = keyAtPosition(button.number);
        ASSERT_TRUE(key) << button.number;
        EXPECT_EQ(key->position, button.number);
        EXPECT_EQ(QString::fromLatin1(key->label), keys::ShortLabel(button.caption))
            << button.number;
        EXPECT_NE(key->keysym, 0u) << button.number;
    }
    EXPECT_EQ(shown, keys::kShownKeys);
}

TEST(KeyTableTest, PositionsWithoutAKeyTypeNothing) {
    // Positions beyond the table, such as -1, 130 and 255, as well as gaps between keys.
    for (int position :
         {-1, 0, 14, 45, 56, 59, 63, 65, 70, 74, 77, 78, 82, 87, 88, 94, 107, 109, 111, 130, 255})
        EXPECT_FALSE(keyAtPosition(position)) << position;
}

TEST(KeyTableTest, KeysTheEditorNeverOffersHaveNamesOfTheirOwn) {
    const std::pair<int, const char*> cases[] = {
        {30, "Caps"}, {90, "NmLk"}, {95, "K/"}, {124, "PrSc"}, {125, "ScLk"}, {126, "Paus"},
    };
    for (const auto& [position, label] : cases) {
        // keys::table() is indexed by position number here; these positions are hidden in the
        // editor yet still typed under labels of their own.
        EXPECT_FALSE(keys::table()[static_cast<std::size_t>(position)].shown);
        EXPECT_STREQ(keyAtPosition(position)->label, label);
    }
}

TEST(KeyTableTest, KeysThatShareALabelAreDifferentKeys) {
    // The main keys and the keypad's keys are told apart by the keypad flag.
    EXPECT_FALSE(keyAtPosition(12)->keypad);
    EXPECT_TRUE(keyAtPosition(105)->keypad);
    EXPECT_NE(keyAtPosition(54)->keysym, keyAtPosition(104)->keysym);
    // Key 42 reads as a backslash on a US layout, as on the keyboard line.
    EXPECT_EQ(keyAtPosition(42)->qtKey, Qt::Key_Backslash);
}

TEST(KeyTableTest, RepliesAreTypedOnTheMainKeys) {
    // Each lowercase letter and digit a reply can contain maps to a main-key position whose text
    // is that character.
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) {
        const auto position = positionOfChar(c);
        ASSERT_TRUE(position) << c;
        const auto key = keyAtPosition(*position);
        EXPECT_FALSE(key->keypad) << c;
        EXPECT_EQ(std::string(key->text), std::string(1, c));
    }
    EXPECT_EQ(positionOfChar('\\'), 29);
    // Only lowercase maps: NUL and an uppercase A have no position.
    EXPECT_FALSE(positionOfChar('\0'));
    EXPECT_FALSE(positionOfChar('A'));
}

// ---- Messages ----

TEST(SimulatedEncoderTest, OnlyTheByteAfterSetTypematicIsAMessage) {
    RecordedEncoder device;
    // Bytes written without a kSetTypematic before them are not messages, so neither this
    // kIdentify nor 0xED is received.
    device.encoder.Out32(kDataPort, protocol::kIdentify);  // a bare byte: another command
    device.encoder.Out32(kDataPort, 0xED);
    // PortOut reaches the same data port as Out32.
    device.encoder.PortOut(kDataPort, protocol::kSetTypematic);
    device.encoder.PortOut(kDataPort, protocol::kIdentify);
    EXPECT_EQ(device.encoder.received(), std::vector<std::uint8_t>{protocol::kIdentify});
    // The one message is answered by typing "pxl": three keys, each down and up.
    EXPECT_EQ(device.typing().size(), 6u);  // "pxl", down and up
}

TEST(SimulatedEncoderTest, UploadBytesCountOnlyAfterAnIdentify) {
    RecordedEncoder device;
    QSignalSpy programmed(&device.encoder, &sim::SimulatedEncoder::programmed);
    int callbacks = 0;
    // Both the callback and the programmed signal are checked, each expected exactly once.
    device.encoder.onProgrammed = [&callbacks] { ++callbacks; };
    // Sent before any identify, so it is dropped.
    device.send(31);  // not identified: ignored
    device.send(protocol::kIdentify);
    // Counted as an upload byte, then thrown away when the next identify restarts the count;
    // codes()[0] ends as 1, not 40.
    device.send(40);
    device.send(protocol::kIdentify);  // starts the count again
    // Input i gets i + 1, so codes()[71] is 72; the mode byte 1 follows the codes, and the release
    // completes the upload.
    for (int i = 0; i < protocol::kInputs; ++i) device.send(static_cast<std::uint8_t>(i + 1));
    device.send(1);
    device.send(protocol::kRelease);
    EXPECT_EQ(device.encoder.uploadsCompleted(), 1);
    EXPECT_EQ(device.encoder.codes()[0], 1);
    EXPECT_EQ(device.encoder.codes()[71], 72);
    EXPECT_EQ(device.encoder.mode(), 1);
    EXPECT_EQ(programmed.count(), 1);
    EXPECT_EQ(callbacks, 1);
}

TEST(SimulatedEncoderTest, TheDeviceBelongsToTheProgramFromIdentifyToRelease) {
    RecordedEncoder device;
    QSignalSpy host(&device.encoder, &sim::SimulatedEncoder::hostChanged);
    EXPECT_FALSE(device.encoder.heldByHost());
    // kIdentify takes the device for the program; a second one while held emits no hostChanged, so
    // the spy sees exactly two changes.
    device.send(protocol::kIdentify);
    EXPECT_TRUE(device.encoder.heldByHost());
    device.send(protocol::kIdentify);
    device.send(protocol::kRelease);
    EXPECT_FALSE(device.encoder.heldByHost());
    ASSERT_EQ(host.count(), 2);
    EXPECT_TRUE(host[0][0].toBool());
    EXPECT_FALSE(host[1][0].toBool());
}

// ---- The panel's inputs ----

TEST(SimulatedEncoderTest, AnInputTypesItsKeyDownWhileHeldAndUpOnRelease) {
    RecordedEncoder device;
    // codesCycling repeats the values over the inputs, so input 1 gets the second value, 83.
    device.program(codesCycling(std::array<std::uint8_t, 3>{31, 83, 61}));  // A, Up, Space
    device.encoder.pressInput(1, true);
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{83, true}}));
    EXPECT_TRUE(device.encoder.inputHeld(1));
    // A press of an input already held types nothing; so does a release of an open one.
    device.encoder.pressInput(1, true);  // still held: nothing more
    EXPECT_TRUE(device.typing().empty());
    device.encoder.pressInput(1, false);
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{83, false}}));
    device.encoder.pressInput(1, false);  // already open
    // Inputs outside 0 to 71 are ignored.
    device.encoder.pressInput(-1, true);
    device.encoder.pressInput(72, true);
    EXPECT_TRUE(device.typing().empty());
}

TEST(SimulatedEncoderTest, TheModeByteChoosesBetweenTheUploadAndTheOwnSet) {
    RecordedEncoder device;
    const auto& own = sim::SimulatedEncoder::ownSet();
    // Never programmed: the device's own set, which types a key on every input.
    EXPECT_FALSE(device.encoder.customMode());
    for (int input = 0; input < protocol::kInputs; ++input) {
        EXPECT_EQ(device.encoder.positionForInput(input), own[static_cast<std::size_t>(input)]);
        EXPECT_TRUE(keyAtPosition(device.encoder.positionForInput(input))) << input;
    }
    EXPECT_EQ(device.encoder.positionForInput(0), 83);  // joystick 1 up: the Up key

    const Codes codes = codesCycling(std::array<std::uint8_t, 2>{46, 47});
    // With mode byte 0 the codes are stored, but positionForInput still answers from the own set.
    device.program(codes, 0);
    EXPECT_EQ(device.encoder.codes(), codes);  // kept, but not used
    EXPECT_EQ(device.encoder.positionForInput(0), 83);
    device.program(codes, 1);
    EXPECT_TRUE(device.encoder.customMode());
    // Mode 1 uses the upload: input 0 takes 46 and input 71, an odd index, takes 47.
    EXPECT_EQ(device.encoder.positionForInput(0), 46);
    EXPECT_EQ(device.encoder.positionForInput(71), 47);
}

TEST(SimulatedEncoderTest, AnInputWithoutAKeyTypesNothing) {
    RecordedEncoder device;
    // Every code 0: no input has a key, and a press is not even recorded as held.
    device.program(Codes{}, 1);
    device.encoder.pressInput(5, true);
    device.encoder.pressInput(5, false);
    EXPECT_TRUE(device.typing().empty());
    EXPECT_FALSE(device.encoder.inputHeld(5));
}

TEST(SimulatedEncoderTest, AReleaseTypesTheKeyThatWentDown) {
    RecordedEncoder device;
    device.program(codesCycling(std::array<std::uint8_t, 1>{31}));
    device.encoder.pressInput(3, true);
    device.typing();
    // Reprogrammed while held: the release still lets go of the key that is down.
    device.program(codesCycling(std::array<std::uint8_t, 1>{32}));
    device.encoder.pressInput(3, false);
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{31, false}}));
}

TEST(SimulatedEncoderTest, ThePanelIsNotReadWhileTheProgramHoldsTheDevice) {
    RecordedEncoder device;
    // The program holds the device from this identify, so panel presses are ignored meanwhile.
    device.send(protocol::kIdentify);
    device.settle();
    device.encoder.pressInput(0, true);
    EXPECT_TRUE(device.typing().empty());
    // The ignored press is not recorded as held either.
    EXPECT_FALSE(device.encoder.inputHeld(0));
    device.send(protocol::kRelease);
    device.settle();
    // A fresh press after the release types the own set's key for input 0.
    device.encoder.pressInput(0, true);
    EXPECT_EQ(device.typing(), (std::vector<Typed>{{83, true}}));
}

TEST(SimulatedEncoderTest, AMissingDeviceTypesNothing) {
    sim::Options options;
    // With the noDevice fault the encoder types nothing for a held input.
    options.faults.noDevice = true;
    RecordedEncoder device(options);
    device.encoder.pressInput(0, true);
    EXPECT_TRUE(device.typing().empty());
}

TEST(SimulatedEncoderTest, RepliesAndPanelKeysAreTypedInTurn) {
    RecordedEncoder device;
    device.encoder.pressInput(0, true);
    device.send(protocol::kIdentify);
    device.encoder.pressInput(0, false);
    // The key down, "pxl", then the key up: one keyboard line, one key at a time.
    const std::vector<Typed> typed = device.typing();
    // Eight events: the panel key down, the six of "pxl", then the key up, queued in turn on one
    // line rather than interleaved.
    ASSERT_EQ(typed.size(), 8u);
    EXPECT_EQ(typed.front(), (Typed{83, true}));
    EXPECT_EQ(typed.back(), (Typed{83, false}));
}

// On the program's real clock each key up follows its own key down, whatever the key delay: timers
// of the same instant need not fire in the order they were set, and a key up sent first would leave
// the key pressed on the line.
TEST(SimulatedEncoderTest, EveryKeyUpFollowsItsKeyDownOnTheRealClock) {
    // Three key delays, each run on the real QtEventPump rather than on virtual time.
    for (const Micros delay : {Micros(1500), Micros(2000), Micros(2700)}) {
        SCOPED_TRACE(delay.count());
        QtEventPump pump;
        auto typed = std::make_shared<std::vector<Typed>>();
        sim::Options options;
        options.keyDelay = delay;
        sim::SimulatedEncoder encoder(pump, std::make_unique<RecordingKeySink>(typed), options);
        // Forty replies, each requested as soon as the previous reply's first event is recorded;
        // runUntil gives up after five seconds.
        for (int reply = 0; reply < 40; ++reply) {
            // Each byte as soon as the last reply's first key went down, as the program sends.
            const std::size_t before = typed->size();
            encoder.Out32(kDataPort, protocol::kSetTypematic);
            encoder.Out32(kDataPort, protocol::kIdentify);
            ASSERT_TRUE(pump.runUntil([&] { return typed->size() > before; }, 5s));
        }
        // Waits until the encoder has nothing left to type before checking the sequence.
        ASSERT_TRUE(pump.runUntil([&] { return !encoder.typing(); }, 5s));
        // 40 replies times the six events of "pxl".
        ASSERT_EQ(typed->size(), 40u * 6u);
        // Events come in pairs: each even index is a key down and the next is the same position's
        // key up.
        for (std::size_t i = 0; i < typed->size(); i += 2) {
            EXPECT_TRUE((*typed)[i].down) << "event " << i;
            EXPECT_EQ((*typed)[i + 1], (Typed{(*typed)[i].position, false})) << "event " << i;
        }
    }
}

// ---- Memory ----

class EncoderMemoryTest : public ::testing::Test {
protected:
    // Options that point the encoder's memory at path, a file in the temporary folder.
    sim::Options options() const {
        sim::Options o;
        o.memoryPath = path;
        return o;
    }
    void write(const QByteArray& bytes) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // count copies of value joined by single spaces: numbers(3) gives "7 7 7".
    static QByteArray numbers(int count, const QByteArray& value = "7") {
        QByteArrayList list;
        for (int i = 0; i < count; ++i) list << value;
        return list.join(' ');
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("memory"));
};

TEST_F(EncoderMemoryTest, TheLastUploadSurvivesARestart) {
    const Codes codes = codesCycling(std::array<std::uint8_t, 4>{83, 84, 79, 89});
    {
        RecordedEncoder device(options());
        // Only the later of the two uploads is kept.
        device.program(codesCycling(std::array<std::uint8_t, 1>{31}));
        device.program(codes, 1);
        EXPECT_TRUE(device.encoder.memoryProblem().isEmpty());
    }
    RecordedEncoder restarted(options());
    EXPECT_EQ(restarted.encoder.codes(), codes);
    EXPECT_EQ(restarted.encoder.mode(), 1);
    EXPECT_TRUE(restarted.encoder.memoryProblem().isEmpty());
    // Once the uploads are written the folder holds the memory file and no other file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("memory")});
}

TEST_F(EncoderMemoryTest, AMissingFileIsABlankDevice) {
    RecordedEncoder device(options());
    // No file: all codes 0, the own set in use, and no problem to report.
    EXPECT_EQ(device.encoder.codes(), Codes{});
    EXPECT_FALSE(device.encoder.customMode());
    EXPECT_TRUE(device.encoder.memoryProblem().isEmpty());
}

TEST_F(EncoderMemoryTest, ADamagedFileIsIgnoredAndReported) {
    // A good file holds 72 codes and then a mode, 73 numbers; these cases are empty, have too few
    // or too many numbers, end in 256, -1, a word or a fraction, hold one 100000-digit number, or
    // are raw bytes.
    const QByteArray cases[] = {
        "",
        numbers(72),
        numbers(74),
        numbers(72) + " 256",
        numbers(72) + " -1",
        numbers(72) + " x",
        numbers(72) + " 1.5",
        QByteArray(100000, '1'),
        QByteArray("\x00\xff\x13", 3),
    };
    for (const QByteArray& contents : cases) {
        write(contents);
        RecordedEncoder device(options());
        // Each damaged file leaves the device blank, in mode 0, with the file named in the
        // problem.
        EXPECT_EQ(device.encoder.codes(), Codes{}) << contents.left(40).toStdString();
        EXPECT_EQ(device.encoder.mode(), 0);
        EXPECT_TRUE(device.encoder.memoryProblem().contains(path));
    }
}

TEST_F(EncoderMemoryTest, AnyBlanksSeparateTheNumbers) {
    // CRLF line ends, a tab and a final newline all act as separators, so the 72 nines and the
    // mode 1 are read.
    write(numbers(72, "9").replace(' ', "\r\n") + "\t1\n");
    RecordedEncoder device(options());
    EXPECT_EQ(device.encoder.codes()[71], 9);
    EXPECT_EQ(device.encoder.mode(), 1);
    EXPECT_TRUE(device.encoder.memoryProblem().isEmpty());
}

TEST_F(EncoderMemoryTest, AMemoryThatCannotBeWrittenIsReported) {
    // The folder does not exist, so the memory file cannot be written.
    path = dir.filePath(QStringLiteral("missing-folder/memory"));
    RecordedEncoder device(options());
    const Codes codes = codesCycling(std::array<std::uint8_t, 1>{31});
    device.program(codes);
    // A failed write does not undo the upload: the encoder keeps the codes and reports the path.
    EXPECT_EQ(device.encoder.codes(), codes);  // programmed all the same
    EXPECT_TRUE(device.encoder.memoryProblem().contains(path));
    EXPECT_FALSE(QFile::exists(path));
}

// A memory or log file that is no regular file is reported and never waited on; the memory
// file is not replaced by the next upload.
TEST_F(EncoderMemoryTest, SpecialFilesAreReportedAndNeverWaitedOn) {
    // Each kind is made at both the memory path and the log path; a FIFO can block an open and
    // /dev/zero never ends a read.
    for (Hostile kind : {Hostile::Fifo, Hostile::Folder, Hostile::LinkToDevZero}) {
        SCOPED_TRACE(nameOf(kind));
        ASSERT_TRUE(makeHostile(path, kind));
        const QString log = dir.filePath(QStringLiteral("log"));
        ASSERT_TRUE(makeHostile(log, kind));
        sim::Options o = options();
        o.logPath = log;
        // The guard is held across the encoder's construction and the upload, where the files are
        // opened.
        const HangGuard guard(30);
        RecordedEncoder device(o);
        EXPECT_TRUE(device.encoder.memoryProblem().contains(path));
        const Codes codes = codesCycling(std::array<std::uint8_t, 1>{31});
        device.program(codes);
        EXPECT_EQ(device.encoder.codes(), codes);
        EXPECT_TRUE(device.encoder.memoryProblem().contains(path));
        // The special file is left in place, not replaced by a regular file.
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
    // Checks after all runs that /dev/zero itself is unaffected.
    EXPECT_TRUE(devZeroIntact());
}

// ---- Options ----

TEST(SimulatorOptionsTest, KeyDelayIsAFiniteNumberOfMillisecondsUpToAMinute) {
    struct Case {
        const char* value;
        std::optional<Micros> delay;  // none: refused, the default kept
    };
    // Values are milliseconds stored as microseconds: "2.5" becomes 2500 and "60000" 60,000,000;
    // anything over 60000, infinite, NaN, negative, with a unit or in hex is refused.
    const Case cases[] = {
        {"0", Micros(0)}, {"2.5", Micros(2500)}, {"60000", Micros(60'000'000)},
        {"60000.5", {}},  {"inf", {}},           {"-inf", {}},
        {"nan", {}},      {"1e300", {}},         {"-1", {}},
        {"3 ms", {}},     {"0x10", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ScopedEnv delay("PALLIX_SIM_KEY_DELAY_MS", c.value);
        QString problems;
        const sim::Options options = sim::optionsFromEnvironment(&problems);
        // A refused value keeps the default delay and names the variable in problems.
        EXPECT_EQ(options.keyDelay, c.delay.value_or(sim::Options{}.keyDelay));
        EXPECT_EQ(problems.contains(u"PALLIX_SIM_KEY_DELAY_MS"), !c.delay)
            << problems.toStdString();
    }
}

TEST(SimulatorOptionsTest, RepliesGoToTheLineOnlyWhenAskedFor) {
    struct Case {
        const char* value;
        bool onLine;
        bool refused;
    };
    // Only the exact "line" turns replies onto the line; empty and "window" leave them off without
    // complaint, and other spellings, even "LINE" or "line " with a space, are refused.
    const Case cases[] = {
        {"", false, false},    {"window", false, false}, {"line", true, false},
        {"LINE", false, true}, {"line ", false, true},   {"keys", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ScopedEnv replies("PALLIX_SIM_REPLIES", c.value);
        QString problems;
        const sim::Options options = sim::optionsFromEnvironment(&problems);
        EXPECT_EQ(options.repliesOnLine, c.onLine);
        EXPECT_EQ(problems.contains(u"PALLIX_SIM_REPLIES"), c.refused) << problems.toStdString();
    }
}

TEST(SimulatorOptionsTest, AnAcknowledgementFaultMayHitTheFirstPassOnly) {
    struct Case {
        const char* value;
        int byte;
        bool once;
        std::optional<std::string> text;
    };
    // "ack=" hits every pass and "ack-once=" the first pass only; text after a colon becomes
    // ackText. 74 and an empty number are refused, leaving byte 0 and once false.
    const Case cases[] = {
        {"ack=5", 5, false, {}},          {"ack-once=5", 5, true, {}},
        {"ack-once=73:1", 73, true, "1"}, {"ack-once=74", 0, false, {}},
        {"ack-once=", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ScopedEnv fault("PALLIX_SIM_FAULT", c.value);
        QString problems;
        const sim::Options options = sim::optionsFromEnvironment(&problems);
        EXPECT_EQ(options.faults.ackAtByte, c.byte);
        EXPECT_EQ(options.faults.ackFirstPassOnly, c.once);
        EXPECT_EQ(options.faults.ackText, c.text);
        // A problem is reported exactly when no byte was set.
        EXPECT_EQ(problems.isEmpty(), c.byte != 0) << problems.toStdString();
    }
}

}  // namespace
}  // namespace pallix::test
