/*
 * Checks the codeset file format through its reader and writer. serialize writes a Codeset as
 * Windows-1252 text with CR LF after every line: the name and launch target, each quoted on its
 * own line, then input lines holding a key position and a quoted label. parse reads such bytes
 * back into Contents or reports the first damaged line with a reason, while parseName reads only
 * the first line. Round trips compare parse's result with contentsOf the written codeset.
 * serialize refuses text that would not read back the same, and the shipped codesets are held to
 * the same rules.
 */
#include "state/CodesetFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

namespace pallix::codesetfile {
namespace {

// A codeset whose every input has a distinct key.
Codeset sampleCodeset() {
    Codeset codeset;
    codeset.CodesetName = QStringLiteral("SAMPLE 1");
    codeset.LaunchTarget = QStringLiteral("C:\\Games\\run,now.exe");
    // Inputs get key positions from 1 up and labels K0, K1 and so on, so a line read into the
    // wrong input shows as a wrong value.
    for (int i = 0; i < Codeset::kInputs; ++i) {
        codeset.KeyPos[static_cast<std::size_t>(i)] = static_cast<short>(i + 1);
        codeset.KeyLabel[static_cast<std::size_t>(i)] = QStringLiteral("K%1").arg(i);
    }
    codeset.KeyPos[72] = 1;
    return codeset;
}

// The bytes serialize wrote; a refusal fails the calling test and yields an empty array.
QByteArray fileOf(const Codeset& codeset) {
    SerializeResult result = serialize(codeset);
    EXPECT_TRUE(result.ok());
    return result.bytes.value_or(QByteArray());
}

// Splits on LF, drops a CR before it and drops the empty piece after the final line end. Index 0
// is the name, 1 the target, and 2 + n input n.
QList<QByteArray> linesOf(const QByteArray& file) {
    QList<QByteArray> lines = file.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// Ends every line, the last included, with CR LF, as the writer does.
QByteArray joinCrLf(const QList<QByteArray>& lines) {
    QByteArray file;
    for (const QByteArray& line : lines) file += line + "\r\n";
    return file;
}

TEST(CodesetFile, WritesTheDocumentedBytes) {
    Codeset codeset;
    codeset.CodesetName = QStringLiteral("NO NAME");
    codeset.LaunchTarget = QStringLiteral("None");
    codeset.KeyPos[0] = 61;
    codeset.KeyLabel[0] = QStringLiteral("Spc");
    codeset.KeyPos[1] = 53;
    codeset.KeyLabel[1] = QStringLiteral(",");
    const QByteArray file = fileOf(codeset);

    const QByteArray expectedStart = QByteArray::fromHex(
        "22 4E 4F 20 4E 41 4D 45 22 0D 0A"
        "22 4E 6F 6E 65 22 0D 0A"
        "36 31 2C 22 53 70 63 22 0D 0A"
        "35 33 2C 22 2C 22 0D 0A");
    // Compared as spaced hex so a mismatch shows which byte differs.
    EXPECT_EQ(file.left(expectedStart.size()).toHex(' '), expectedStart.toHex(' '));
    // 74 lines in all, every one ended by CR LF, nothing after the last.
    EXPECT_EQ(file.count("\r\n"), kLines);
    EXPECT_EQ(file.count('\n'), kLines);
    EXPECT_EQ(file.count('\r'), kLines);
    // The file ends with an unset input: position 0 and an empty label.
    EXPECT_TRUE(file.endsWith("0,\"\"\r\n"));
}

TEST(CodesetFile, CommaAndBackslashLabelsRoundTrip) {
    Codeset codeset = sampleCodeset();
    codeset.KeyPos[5] = 53;
    codeset.KeyLabel[5] = QStringLiteral(",");
    codeset.KeyPos[6] = 29;
    codeset.KeyLabel[6] = QStringLiteral("\\");
    const QByteArray file = fileOf(codeset);
    const QList<QByteArray> lines = linesOf(file);
    // A comma or backslash label is only quoted, with no escaping; the launch target likewise
    // keeps its comma and backslashes inside quotes.
    EXPECT_EQ(lines[2 + 5], QByteArray("53,\",\""));
    EXPECT_EQ(lines[2 + 6], QByteArray("29,\"\\\""));
    EXPECT_EQ(lines[1], QByteArray("\"C:\\Games\\run,now.exe\""));

    const ParseResult parsed = parse(file);
    ASSERT_TRUE(parsed.ok()) << parsed.damage.reason.toStdString();
    EXPECT_EQ(*parsed.contents, contentsOf(codeset));
    EXPECT_EQ(parsed.contents->KeyLabel[5], QStringLiteral(","));
    EXPECT_EQ(parsed.contents->KeyLabel[6], QStringLiteral("\\"));
    // Writing the parsed contents gives back the very same bytes.
    EXPECT_EQ(serialize(*parsed.contents).bytes, file);
}

TEST(CodesetFile, WindowsCodePageTextRoundTrips) {
    Codeset codeset = sampleCodeset();
    codeset.LaunchTarget = QStringLiteral("C:\\Spiele\\Flipper \u00c4\u00d6\u20ac.exe");
    const QByteArray file = fileOf(codeset);
    EXPECT_TRUE(file.contains(QByteArray::fromHex("C4D680")));  // Ä Ö € in Windows-1252
    const ParseResult parsed = parse(file);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.contents->LaunchTarget, codeset.LaunchTarget);
}

// Whatever a key position holds is written so that it reads back the same, negative numbers with
// a minus sign.
TEST(CodesetFile, EveryKeyPositionNumberRoundTrips) {
    Codeset codeset = sampleCodeset();
    // Negative and out-of-byte numbers are written in decimal, the smallest short included.
    codeset.KeyPos[0] = -1;
    codeset.KeyPos[1] = 254;
    codeset.KeyPos[2] = 256;
    codeset.KeyPos[3] = -32768;
    const QByteArray file = fileOf(codeset);
    const QList<QByteArray> lines = linesOf(file);
    EXPECT_EQ(lines[2], QByteArray("-1,\"K0\""));
    EXPECT_EQ(lines[5], QByteArray("-32768,\"K3\""));
    const ParseResult parsed = parse(file);
    ASSERT_TRUE(parsed.ok()) << parsed.damage.reason.toStdString();
    EXPECT_EQ(*parsed.contents, contentsOf(codeset));
}

TEST(CodesetFile, IgnoresLinesAfterTheLast) {
    const Codeset codeset = sampleCodeset();
    // Parsing stops after the last expected line. The unclosed quote, bad number and unended line
    // that follow are never read.
    const QByteArray file = fileOf(codeset) + "extra line, \"unclosed\r\n300,x,y\r\nno end";
    const ParseResult parsed = parse(file);
    ASSERT_TRUE(parsed.ok()) << parsed.damage.reason.toStdString();
    EXPECT_EQ(*parsed.contents, contentsOf(codeset));
}

// Files that are not what the writer makes, but that the field grammar reads.
TEST(CodesetFile, ReadsTheFieldGrammar) {
    struct Case {
        const char* what;
        QByteArray line3;  // replaces the line of input 0
        short keyPos;
        QString label;
    };
    const Case cases[] = {
        {"spaces in front of fields", "   61,   \"Spc\"", 61, QStringLiteral("Spc")},
        {"spaces after the number and the closing quote", "61  ,\"Spc\"   ", 61,
         QStringLiteral("Spc")},
        {"a label without quotes", "61,Spc", 61, QStringLiteral("Spc")},
        {"an empty label", "0,\"\"", 0, QString()},
        {"a comma between quotes", "53,\"a,b\"", 53, QStringLiteral("a,b")},
        {"spaces inside quotes", "61,\"  x \"", 61, QStringLiteral("  x ")},
        {"leading zeros", "007,\"7\"", 7, QStringLiteral("7")},
        {"a minus zero", "-0,\"x\"", 0, QStringLiteral("x")},
        // Numbers the device does not take as keys still load: the upload refuses them.
        {"the release command", "254,\"x\"", 254, QStringLiteral("x")},
        {"the identify command", "255,\"x\"", 255, QStringLiteral("x")},
        {"a number beyond a byte", "256,\"x\"", 256, QStringLiteral("x")},
        {"a negative number", "-1,\"x\"", -1, QStringLiteral("x")},
        {"the largest number", "32767,\"x\"", 32767, QStringLiteral("x")},
        {"the smallest number", "-32768,\"x\"", -32768, QStringLiteral("x")},
    };
    // One list reused across cases; only input 0's line, index 2, changes each time.
    QList<QByteArray> lines = linesOf(fileOf(sampleCodeset()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines[2] = c.line3;
        const ParseResult parsed = parse(joinCrLf(lines));
        ASSERT_TRUE(parsed.ok()) << parsed.damage.reason.toStdString();
        EXPECT_EQ(parsed.contents->KeyPos[0], c.keyPos);
        EXPECT_EQ(parsed.contents->KeyLabel[0], c.label);
    }
}

TEST(CodesetFile, ReadsOtherLineEndsAndAMissingLastLineEnd) {
    const Codeset codeset = sampleCodeset();
    const QByteArray file = fileOf(codeset);
    QByteArray lf = file;
    lf.replace("\r\n", "\n");
    QByteArray cr = file;
    cr.replace("\r\n", "\r");
    // LF-only and CR-only line ends, and the writer's file with its final CR LF cut off.
    for (const QByteArray& variant : {lf, cr, file.chopped(2)}) {
        const ParseResult parsed = parse(variant);
        ASSERT_TRUE(parsed.ok()) << parsed.damage.reason.toStdString();
        EXPECT_EQ(*parsed.contents, contentsOf(codeset));
    }
}

TEST(CodesetFile, FindsTheDamagedLine) {
    struct Case {
        const char* what;
        int line;          // line to replace (1-based); 0: cut the file after `cut` lines
        QByteArray text;   // its new text
        int cut;           // lines kept when cutting
        int damagedLine;   // the line the damage is reported on
        const char* hint;  // part of the reason
    };
    const Case cases[] = {
        {"an empty file", 0, {}, 0, 1, "ends early"},
        {"a file that ends early", 0, {}, 40, 41, "ends early"},
        {"only the name", 0, {}, 1, 2, "ends early"},
        {"a word for a number", 10, "x1,\"A\"", 0, 10, "not a key position number"},
        {"an empty number", 11, ",\"A\"", 0, 11, "not a key position number"},
        {"a quoted number", 12, "\"61\",\"A\"", 0, 12, "not a key position number"},
        {"a number with a fraction", 13, "6.5,\"A\"", 0, 13, "not a key position number"},
        {"a number with a plus sign", 13, "+6,\"A\"", 0, 13, "not a key position number"},
        {"a number above a key position", 14, "32768,\"A\"", 0, 14, "outside -32768 to 32767"},
        {"a number below a key position", 14, "-32769,\"A\"", 0, 14, "outside -32768 to 32767"},
        {"a huge number", 14, "99999999999999999999999,\"A\"", 0, 14, "outside -32768 to 32767"},
        {"a lone minus sign", 15, "-,\"A\"", 0, 15, "not a key position number"},
        {"two minus signs", 15, "--1,\"A\"", 0, 15, "not a key position number"},
        {"a missing label", 16, "61", 0, 16, "a field is missing"},
        {"an empty input line", 17, "", 0, 17, "a field is missing"},
        {"a field too many", 18, "61,\"A\",\"B\"", 0, 18, "more fields"},
        {"a trailing comma", 19, "61,\"A\",", 0, 19, "more fields"},
        {"a name with a comma outside quotes", 1, "\"A\",\"B\"", 0, 1, "more fields"},
        {"an unclosed quote", 20, "61,\"A", 0, 20, "no closing double quote"},
        {"text after the closing quote", 21, "61,\"A\"x", 0, 21, "after a closing double quote"},
        {"a stray quote", 74, "61,A\"B", 0, 74, "double quote stands inside"},
    };
    const QList<QByteArray> sound = linesOf(fileOf(sampleCodeset()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> lines = sound;
        if (c.line == 0)
            lines = lines.mid(0, c.cut);
        else
            lines[c.line - 1] = c.text;
        const ParseResult parsed = parse(joinCrLf(lines));
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.damage.line, c.damagedLine);
        // The reason only has to contain the case's hint, so its wording around the hint can
        // change.
        EXPECT_TRUE(parsed.damage.reason.contains(QLatin1String(c.hint)))
            << parsed.damage.reason.toStdString();
    }
}

TEST(CodesetFile, NameIsTheFirstFieldOnly) {
    QList<QByteArray> lines = linesOf(fileOf(sampleCodeset()));
    // Index 29 is an input line, so the file is damaged, but parseName reads only the name and
    // still succeeds.
    lines[29] = "garbage";
    EXPECT_FALSE(parse(joinCrLf(lines)).ok());
    EXPECT_EQ(parseName(joinCrLf(lines)).name, QStringLiteral("SAMPLE 1"));
    EXPECT_EQ(parseName(" \"A,B\"  \r\n").name, QStringLiteral("A,B"));
    EXPECT_EQ(parseName("\"PINBALL\"").name, QStringLiteral("PINBALL"));
    EXPECT_FALSE(parseName("").ok());
    // A quoted name does not run on past the end of its line, so this has no valid first line.
    EXPECT_FALSE(parseName("\"unclosed\r\n\"\r\n").ok());
}

TEST(CodesetFile, RefusesWhatWouldNotReadBackUnaltered) {
    struct Case {
        const char* what;
        std::function<void(Codeset&)> change;
        Refusal::Field field;
        int input;
        const char* hint;
    };
    // input is -1 for the name and launch target and the index for a label, so a refusal points at
    // the exact field.
    const Case cases[] = {
        {"a launch target outside the code page",
         [](Codeset& c) { c.LaunchTarget = QStringLiteral("/home/\u4e2d/game"); },
         Refusal::Field::LaunchTarget, -1, "Windows-1252 cannot hold"},
        {"a launch target with a double quote",
         [](Codeset& c) { c.LaunchTarget = QStringLiteral("/games/\"x\""); },
         Refusal::Field::LaunchTarget, -1, "double quote"},
        {"a launch target with a line break",
         [](Codeset& c) { c.LaunchTarget = QStringLiteral("/games/a\nb"); },
         Refusal::Field::LaunchTarget, -1, "line break"},
        {"a name with a double quote", [](Codeset& c) { c.CodesetName = QStringLiteral("A\"B"); },
         Refusal::Field::CodesetName, -1, "double quote"},
        {"a label outside the code page",
         [](Codeset& c) { c.KeyLabel[9] = QStringLiteral("\u0100"); }, Refusal::Field::KeyLabel, 9,
         "Windows-1252 cannot hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Codeset codeset = sampleCodeset();
        c.change(codeset);
        const SerializeResult result = serialize(codeset);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.refusal.field, c.field);
        EXPECT_EQ(result.refusal.input, c.input);
        EXPECT_TRUE(result.refusal.reason.contains(QLatin1String(c.hint)))
            << result.refusal.reason.toStdString();
    }
    // unstorable reports text outside the code page; accented Latin letters pass.
    EXPECT_TRUE(unstorable(QStringLiteral("/home/\u4e2d")).has_value());
    EXPECT_FALSE(unstorable(QStringLiteral("C:\\Program Files\\\u00e9t\u00e9.exe")).has_value());
}

TEST(CodesetFile, ApplyLeavesEntry72AndTheLetter) {
    Codeset codeset;
    codeset.KeyPos[72] = 1;
    codeset.CurrentSet = QStringLiteral("C");
    // Input 71 comes from the sample. Entry 72, which has no line in the file, and the CurrentSet
    // letter stay as they were.
    apply(contentsOf(sampleCodeset()), codeset);
    EXPECT_EQ(codeset.KeyPos[72], 1);
    EXPECT_EQ(codeset.CurrentSet, QStringLiteral("C"));
    EXPECT_EQ(codeset.KeyPos[71], 72);
    EXPECT_EQ(codeset.KeyLabel[71], QStringLiteral("K71"));
}

// The shipped files are sound, exactly as the writer would write them.
TEST(ShippedCodesets, AreSoundAndInTheWritersForm) {
    // Files A.pxz to O.pxz must each parse and rewrite to identical bytes, with a name of at most
    // 15 characters and the launch target None.
    const QDir config(QStringLiteral(PALLIX_SHIPPED_CONFIG));
    for (char letter = 'A'; letter <= 'O'; ++letter) {
        SCOPED_TRACE(letter);
        QFile file(config.filePath(QStringLiteral("%1.pxz").arg(QLatin1Char(letter))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const ParseResult parsed = parse(bytes);
        ASSERT_TRUE(parsed.ok()) << parsed.damage.reason.toStdString();
        EXPECT_EQ(serialize(*parsed.contents).bytes, bytes);
        EXPECT_LE(parsed.contents->CodesetName.size(), 15);
        EXPECT_EQ(parsed.contents->LaunchTarget, QStringLiteral("None"));
    }
}

TEST(ShippedCodesets, SetAIsTheTwoPlayerArcadeLayout) {
    QFile file(QStringLiteral(PALLIX_SHIPPED_CONFIG "/A.pxz"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ParseResult parsed = parse(file.readAll());
    ASSERT_TRUE(parsed.ok());
    const Contents& a = *parsed.contents;
    struct Input {
        int input;
        short keyPos;
        const char* label;
    };
    const Input expected[] = {
        {0, 83, "Up"},         {2, 84, "Dn"},      {4, 79, "Left"},
        {6, 89, "Rgt"},  // joystick 1
        {7, 20, "R"},          {5, 34, "F"},       {3, 33, "D"},
        {1, 35, "G"},  // joystick 2
        {30, 58, "LCt"},       {28, 60, "LAlt"},   {26, 61, "Spc"},
        {24, 44, "LSh"},                                           // buttons 1 to 4
        {25, 46, "Z"},         {27, 47, "X"},      {29, 48, "C"},  // buttons 5 to 7
        {22, 31, "A"},         {23, 32, "S"},      {20, 17, "Q"},
        {21, 18, "W"},  // buttons A to D
        {14, 2, "1"},          {12, 6, "5"},       {15, 3, "2"},
        {13, 7, "6"},                               // starts and coins
        {14 + 32, 110, "Esc"}, {12 + 32, 26, "P"},  // shifted start, coin
    };
    // Only the listed inputs are checked; the rest of set A is not compared.
    for (const Input& e : expected) {
        SCOPED_TRACE(e.input);
        EXPECT_EQ(a.KeyPos[static_cast<std::size_t>(e.input)], e.keyPos);
        EXPECT_EQ(a.KeyLabel[static_cast<std::size_t>(e.input)], QLatin1String(e.label));
    }
}

}  // namespace
}  // namespace pallix::codesetfile
