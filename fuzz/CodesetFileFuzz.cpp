// Fuzz entry of the codeset file reader. Besides memory and undefined-behaviour errors, which the
// sanitizers catch, it checks the reader's promises on every input:
// - a damaged file is reported on one of its 74 lines;
// - the name reader agrees with the whole reader;
// - whatever the reader accepts, the writer writes, and the written file reads back as the same
//   codeset and is written again byte for byte the same.
#include <cstdint>

#include "Check.h"
#include "state/CodesetFile.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pallix::codesetfile;
    const QByteArray file =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const ParseResult parsed = parse(file);
    const NameResult name = parseName(file);
    if (!parsed.ok()) {
        check(parsed.damage.line >= 1 && parsed.damage.line <= kLines, "damage on a file line");
        check(!parsed.damage.reason.isEmpty(), "damage has a reason");
        if (!name.ok()) check(name.damage.line == 1, "a damaged name is on line 1");
        return 0;
    }
    check(name.ok() && *name.name == parsed.contents->CodesetName, "name reader agrees");

    const SerializeResult written = serialize(*parsed.contents);
    check(written.ok(), "an accepted codeset can be written");
    const ParseResult again = parse(*written.bytes);
    check(again.ok() && *again.contents == *parsed.contents, "written file reads back the same");
    check(serialize(*again.contents).bytes == written.bytes, "writing again gives the same bytes");
    return 0;
}
