/*
 * Turns the bytes of a codeset file into Contents, or the Damage of its first bad line, and turns
 * Contents back into bytes, or the Refusal of its first text that cannot be stored. firstLines
 * cuts the file into at most 74 line views and splitFields cuts a line into fields. Reader
 * combines them behind a sticky failure flag, so parse can call line, text and keyPos in file
 * order and check the flag once at the end. Writer does the same for output and shares encode with
 * unstorable, so saving and unstorable refuse the same texts. apply and contentsOf copy inputs
 * 0..71 between Codeset and Contents.
 */
#include "state/CodesetFile.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <vector>

namespace pallix::codesetfile {
namespace {

constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kSpace = ' ';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr auto kCodePage = "windows-1252";

// The first `wanted` lines of a file, without their line ends (CR LF, LF or CR).
std::vector<QByteArrayView> firstLines(QByteArrayView file, int wanted) {
    std::vector<QByteArrayView> lines;
    qsizetype pos = 0;
    while (pos < file.size() && static_cast<int>(lines.size()) < wanted) {
        qsizetype end = pos;
        while (end < file.size() && file[end] != kCr && file[end] != kLf) ++end;
        lines.push_back(file.sliced(pos, end - pos));
        // A CR directly followed by LF is one line end; LF followed by CR counts as two, the CR
        // opening an empty line.
        if (end < file.size() && file[end] == kCr) ++end;
        if (end < file.size() && file[end] == kLf) ++end;
        pos = end;
    }
    return lines;
}

// quoted records whether the value stood between double quotes; only keyPos looks at it, refusing
// a quoted number.
struct Field {
    QByteArrayView text;
    bool quoted = false;
};

struct Fields {
    std::vector<Field> fields;
    QString problem;  // empty when the line is well formed
};

qsizetype skipSpaces(QByteArrayView line, qsizetype pos) {
    while (pos < line.size() && line[pos] == kSpace) ++pos;
    return pos;
}

// Splits one line into its fields.
Fields splitFields(QByteArrayView line) {
    Fields result;
    qsizetype pos = 0;
    // Example: `12 , "Fire"` gives the unquoted field "12", with the space before the comma
    // chopped, and the quoted field "Fire". An empty line gives one empty field, and a line ending
    // in a comma gives an empty last field.
    for (;;) {
        pos = skipSpaces(line, pos);
        if (pos < line.size() && line[pos] == kQuote) {
            // The value runs to the very next double quote; with no escaping, a quoted value can
            // never contain a double quote.
            const qsizetype close = line.indexOf(kQuote, pos + 1);
            if (close < 0) {
                result.problem = QStringLiteral("a quoted text has no closing double quote");
                return result;
            }
            result.fields.push_back({line.sliced(pos + 1, close - pos - 1), true});
            pos = skipSpaces(line, close + 1);
            // Only spaces may follow the closing quote, and then either the line end or a comma
            // that leads to the next field.
            if (pos == line.size()) return result;
            if (line[pos] != kComma) {
                result.problem = QStringLiteral("there is text after a closing double quote");
                return result;
            }
            ++pos;
        } else {
            qsizetype end = line.indexOf(kComma, pos);
            const bool last = end < 0;
            if (last) end = line.size();
            QByteArrayView text = line.sliced(pos, end - pos);
            while (!text.isEmpty() && text.back() == kSpace) text.chop(1);
            if (text.contains(kQuote)) {
                result.problem =
                    QStringLiteral("a double quote stands inside a text without quotes");
                return result;
            }
            result.fields.push_back({text, false});
            if (last) return result;
            pos = end + 1;
        }
    }
}

class Reader {
public:
    explicit Reader(QByteArrayView file, int lines) : lines_(firstLines(file, lines)) {}

    bool failed() const { return failed_; }
    const Damage& damage() const { return damage_; }

    // The fields of a line (1-based), which must hold exactly `count` of them.
    std::vector<Field> line(int number, std::size_t count) {
        // Once a failure is recorded every call returns an empty or zero value, so the first
        // damage found is the one reported.
        if (failed_) return {};
        if (number > static_cast<int>(lines_.size()))
            return fail(number, QStringLiteral("the file ends early"));
        Fields split = splitFields(lines_[static_cast<std::size_t>(number - 1)]);
        if (!split.problem.isEmpty()) return fail(number, split.problem);
        if (split.fields.size() < count) return fail(number, QStringLiteral("a field is missing"));
        if (split.fields.size() > count)
            return fail(number, QStringLiteral("the line holds more fields than it should"));
        return std::move(split.fields);
    }

    QString text(int number, const Field& field) {
        if (failed_) return {};
        QString value = decoder_(field.text);
        if (decoder_.hasError()) {
            fail(number, QStringLiteral("a character is not Windows-1252 text"));
            return {};
        }
        return value;
    }

    short keyPos(int number, const Field& field) {
        if (failed_) return 0;
        QByteArrayView digits = field.text;
        const bool negative = !digits.isEmpty() && digits.front() == '-';
        if (negative) digits = digits.sliced(1);
        // The message shows at most the first 20 bytes of the field, decoded with a decoder of its
        // own instead of decoder_.
        const QString shown =
            QStringDecoder(kCodePage)(field.text.first(std::min<qsizetype>(field.text.size(), 20)));
        // A quoted field such as "5", or an empty one such as "" or "-", is no number.
        if (field.quoted || digits.isEmpty()) {
            fail(number, QStringLiteral("\"%1\" is not a key position number").arg(shown));
            return 0;
        }
        // A number is a whole number that a key position (a 16-bit integer) can hold; whether the
        // device can take it is the upload's question.
        const int limit = negative ? -kSmallestKeyPos : kLargestKeyPos;
        // With a minus sign the limit is 32768, so "-32768" passes and becomes -32768, while
        // "32768" exceeds 32767 and fails.
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                fail(number, QStringLiteral("\"%1\" is not a key position number").arg(shown));
                return 0;
            }
            value = value * 10 + (c - '0');
            // Stopping at the first value above the limit keeps value within int for digit strings
            // of any length; the characters after that point are not examined, so "99999x" is
            // reported as out of range.
            if (value > limit) break;
        }
        if (value > limit) {
            fail(number, QStringLiteral("the key position number %1 lies outside %2 to %3")
                             .arg(shown)
                             .arg(kSmallestKeyPos)
                             .arg(kLargestKeyPos));
            return 0;
        }
        return static_cast<short>(negative ? -value : value);
    }

private:
    std::vector<Field> fail(int number, const QString& reason) {
        if (!failed_) damage_ = {number, reason};
        failed_ = true;
        return {};
    }

    std::vector<QByteArrayView> lines_;
    QStringDecoder decoder_{kCodePage};
    bool failed_ = false;
    Damage damage_;
};

}  // namespace

ParseResult parse(const QByteArray& file) {
    Reader reader(file, kLines);
    Contents contents;
    if (auto name = reader.line(1, 1); !name.empty())
        contents.CodesetName = reader.text(1, name[0]);
    if (auto target = reader.line(2, 1); !target.empty())
        contents.LaunchTarget = reader.text(2, target[0]);
    // Stops at the first damage, after which contents is discarded, so a damaged file never yields
    // part of a codeset.
    for (int i = 0; i < Codeset::kInputs && !reader.failed(); ++i) {
        const int number = kFirstInputLine + i;
        const auto fields = reader.line(number, 2);
        if (fields.empty()) break;
        const auto index = static_cast<std::size_t>(i);
        contents.KeyPos[index] = reader.keyPos(number, fields[0]);
        contents.KeyLabel[index] = reader.text(number, fields[1]);
    }
    if (reader.failed()) return {std::nullopt, reader.damage()};
    return {std::move(contents), {}};
}

NameResult parseName(const QByteArray& file) {
    Reader reader(file, 1);
    QString name;
    if (auto fields = reader.line(1, 1); !fields.empty()) name = reader.text(1, fields[0]);
    if (reader.failed()) return {std::nullopt, reader.damage()};
    return {std::move(name), {}};
}

namespace {

// The bytes of a quoted text, or why it cannot be stored unaltered.
std::optional<QString> encode(const QString& text, QStringEncoder& encoder, QByteArray& bytes) {
    // Checked before encoding: the format has no escaping, so a quote or line break would split
    // the field or the line when it is read back.
    if (text.contains(QLatin1Char(kQuote))) return QStringLiteral("holds a double quote");
    if (text.contains(QLatin1Char(kCr)) || text.contains(QLatin1Char(kLf)))
        return QStringLiteral("holds a line break");
    bytes = encoder(text);
    if (encoder.hasError()) {
        // Clears the encoder's error state before the refusal is handed back.
        encoder.resetState();
        return QStringLiteral("holds characters that Windows-1252 cannot hold");
    }
    return std::nullopt;
}

class Writer {
public:
    bool failed() const { return failed_; }
    const Refusal& refusal() const { return refusal_; }
    QByteArray take() { return std::move(bytes_); }

    // Writes nothing once a refusal is recorded, so refusal_ names the first text that could not
    // be stored.
    void quoted(const QString& text, Refusal::Field field, int input = -1) {
        if (failed_) return;
        QByteArray encoded;
        if (auto problem = encode(text, encoder_, encoded)) return refuse(field, input, *problem);
        bytes_ += kQuote;
        bytes_ += encoded;
        bytes_ += kQuote;
    }

    void number(short value) {
        if (failed_) return;
        // Decimal with a leading minus for negative values, the form keyPos reads back.
        bytes_ += QByteArray::number(value);
    }

    void comma() { bytes_ += kComma; }
    void endLine() { bytes_ += "\r\n"; }

private:
    void refuse(Refusal::Field field, int input, const QString& reason) {
        failed_ = true;
        refusal_ = {field, input, reason};
    }

    QStringEncoder encoder_{kCodePage};
    QByteArray bytes_;
    bool failed_ = false;
    Refusal refusal_;
};

}  // namespace

std::optional<QString> unstorable(const QString& text) {
    QStringEncoder encoder(kCodePage);
    QByteArray bytes;
    return encode(text, encoder, bytes);
}

SerializeResult serialize(const Contents& contents) {
    Writer out;
    out.quoted(contents.CodesetName, Refusal::Field::CodesetName);
    out.endLine();
    out.quoted(contents.LaunchTarget, Refusal::Field::LaunchTarget);
    out.endLine();
    for (int i = 0; i < Codeset::kInputs; ++i) {
        const auto index = static_cast<std::size_t>(i);
        out.number(contents.KeyPos[index]);
        out.comma();
        out.quoted(contents.KeyLabel[index], Refusal::Field::KeyLabel, i);
        out.endLine();
    }
    // A refused codeset yields no bytes at all, so a caller has nothing partial to write.
    if (out.failed()) return {std::nullopt, out.refusal()};
    return {out.take(), {}};
}

SerializeResult serialize(const Codeset& codeset) {
    return serialize(contentsOf(codeset));
}

void apply(const Contents& contents, Codeset& codeset) {
    codeset.CodesetName = contents.CodesetName;
    codeset.LaunchTarget = contents.LaunchTarget;
    // Runs over the 72 entries of Contents, so entry 72 of codeset.KeyPos and CurrentSet keep
    // their values.
    for (std::size_t i = 0; i < contents.KeyPos.size(); ++i) {
        codeset.KeyPos[i] = contents.KeyPos[i];
        codeset.KeyLabel[i] = contents.KeyLabel[i];
    }
}

Contents contentsOf(const Codeset& codeset) {
    Contents contents;
    contents.CodesetName = codeset.CodesetName;
    contents.LaunchTarget = codeset.LaunchTarget;
    for (std::size_t i = 0; i < contents.KeyPos.size(); ++i) {
        contents.KeyPos[i] = codeset.KeyPos[i];
        contents.KeyLabel[i] = codeset.KeyLabel[i];
    }
    return contents;
}

Contents emptyContents() {
    // KeyPos is value-initialised, so every input starts at 0, which DuplicateKeys treats as no
    // key, and every label is empty.
    Contents contents;
    contents.CodesetName = QStringLiteral("NO NAME");
    contents.LaunchTarget = kNoLaunchTarget;
    return contents;
}

}  // namespace pallix::codesetfile
