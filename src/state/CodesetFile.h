#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

#include "state/Codeset.h"

// The codeset file format, in one place.
//
// A codeset file is Windows-1252 text of exactly 74 lines, each ended by CR LF:
//   line 1       the codeset's name, as a quoted string
//   line 2       the launch target, as a quoted string
//   lines 3..74  one line per input 0..71: the key position number, a comma, the short label as
//                a quoted string
// A quoted string is a double quote, the text unchanged (no escaping of any kind) and another
// double quote. A number is decimal, without spaces or quotes.
//
// Reading: a field ends at a comma or at the line end; a field that begins with a double quote
// runs to the next double quote, which does not belong to the value (so a comma between the
// quotes belongs to the field); spaces in front of a field are skipped. Lines may end with
// CR LF, LF or CR. Lines after line 74 are not read. A file that ends early, lacks a field, has
// a field too many, holds a number that is not a whole number a 16-bit key position can hold
// (negative ones with a minus sign), or holds a byte that is not Windows-1252 text is damaged:
// nothing of it is taken. Which numbers the device takes as keys is the upload's concern.
namespace pallix::codesetfile {

inline constexpr int kLines = 74;
inline constexpr int kFirstInputLine = 3;
inline constexpr int kSmallestKeyPos = -32768;
inline constexpr int kLargestKeyPos = 32767;

// A codeset file is well under a kilobyte; the first 74 lines of anything that is a codeset file
// lie within this many bytes. Reading a file of this format (a codeset or a link file) stops
// there, so that a stray huge file cannot exhaust memory.
inline constexpr qint64 kReadLimit = 1 << 20;

// Everything that a codeset file holds.
struct Contents {
    QString CodesetName;
    QString LaunchTarget;
    std::array<short, Codeset::kInputs> KeyPos{};
    std::array<QString, Codeset::kInputs> KeyLabel;

    friend bool operator==(const Contents&, const Contents&) = default;
};

// Where and why a file is damaged.
struct Damage {
    int line = 0;    // 1-based line of the file
    QString reason;  // what is wrong there, as a sentence fragment: "the file ends early"
};

struct ParseResult {
    std::optional<Contents> contents;  // the file's codeset when it is sound
    Damage damage;                     // otherwise: where and why it is damaged
    bool ok() const { return contents.has_value(); }
};

struct NameResult {
    std::optional<QString> name;
    Damage damage;
    bool ok() const { return name.has_value(); }
};

// Why a codeset cannot be written without altering it.
struct Refusal {
    enum class Field { CodesetName, LaunchTarget, KeyLabel };
    Field field = Field::CodesetName;
    int input = -1;  // for KeyLabel: the input
    QString reason;  // "holds characters that Windows-1252 cannot hold", ...
};

struct SerializeResult {
    std::optional<QByteArray> bytes;  // the file's bytes when the codeset can be written
    Refusal refusal;                  // otherwise: what cannot be written, and why
    bool ok() const { return bytes.has_value(); }
};

// The codeset that a file holds, or where it is damaged. Reads only the first 74 lines.
ParseResult parse(const QByteArray& file);

// Only the first field of a file: the codeset's name.
NameResult parseName(const QByteArray& file);

// The file for a codeset (entry 72 of KeyPos and CurrentSet are not part of it). Refuses a
// text that Windows-1252 cannot hold or that holds a double quote or a line break: the file
// would not read back as the same codeset. Every key position number is written as it is.
SerializeResult serialize(const Codeset& codeset);
SerializeResult serialize(const Contents& contents);

// Why a text cannot be stored in a codeset file unaltered ("holds a double quote", ...), or
// nothing when it can.
std::optional<QString> unstorable(const QString& text);

// The contents of a file taken into the current codeset: name, launch target and inputs 0..71.
// Entry 72 of KeyPos and CurrentSet stay as they are.
void apply(const Contents& contents, Codeset& codeset);

// The file contents of a codeset.
Contents contentsOf(const Codeset& codeset);

// The codeset of a lettered file that does not exist yet: "NO NAME", launch target "None",
// every input 0 with an empty label.
Contents emptyContents();

}  // namespace pallix::codesetfile
