// Fuzz entry of the link-file reader: the file is read through the program's bounded reader of
// regular files and its first field taken as the application. Besides memory and undefined-
// behaviour errors, it checks that the read is bounded and gives the file's own bytes, and that
// a target that can be written as a link file of its own reads back as itself.
#include <cstdint>

#include <QFile>
#include <QTemporaryDir>

#include "Check.h"
#include "platform/RegularFile.h"
#include "state/CodesetFile.h"

using fuzz::check;

namespace {

// The target read from a link file holding `bytes`.
std::optional<QString> targetOf(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the link file can be made");
    check(file.write(bytes) == bytes.size(), "the link file can be written");
    file.close();
    const pallix::FileRead read = pallix::readRegularFile(path, pallix::codesetfile::kReadLimit);
    check(read.state == pallix::FileRead::State::Read, "a regular file is read");
    check(read.bytes == bytes.left(pallix::codesetfile::kReadLimit), "the bytes, to the bound");
    return pallix::codesetfile::parseName(read.bytes).name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("game.pxl"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QString> target = targetOf(path, bytes);
    if (!target || target->isEmpty()) return 0;
    // Written the way the program writes texts, when it can be: quoted, then a line end.
    pallix::Codeset codeset;
    codeset.CodesetName = *target;
    const pallix::codesetfile::SerializeResult written = pallix::codesetfile::serialize(codeset);
    if (!written.ok()) return 0;
    check(targetOf(path, *written.bytes) == target, "a written target reads back as itself");
    return 0;
}
