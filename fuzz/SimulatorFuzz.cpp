// Fuzz entry of the simulated encoder's memory file and options. Besides memory and undefined-
// behaviour errors, it checks that an accepted memory file is written back as one that reads as
// the same memory, within the reader's bound, and that every key delay taken is finite and at
// most a minute (an infinite or huge one would overflow the clock).
#include <cstdint>

#include "Check.h"
#include "simulator/Options.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pallix::sim;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    QString why;
    if (const std::optional<Memory> memory = parseMemory(bytes, &why)) {
        const QByteArray written = memoryFile(*memory);
        check(written.size() <= kLongestMemoryFile + 1, "a written memory file is read whole");
        QString again;
        check(parseMemory(written, &again) == memory, "a written memory file reads back");
    } else {
        check(!why.isEmpty(), "a refused memory file is explained");
    }

    // The same bytes as the options' values: the first line the key delay, the rest the faults.
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString delay = QString::fromUtf8(bytes.left(lineEnd < 0 ? bytes.size() : lineEnd));
    const QString faults = lineEnd < 0 ? QString() : QString::fromUtf8(bytes.mid(lineEnd + 1));
    QString problems;
    const Options options = optionsFrom(
        [&](const char* name) {
            const QByteArrayView variable(name);
            if (variable == "PALLIX_SIM_KEY_DELAY_MS") return delay;
            if (variable == "PALLIX_SIM_FAULT") return faults;
            return QString();
        },
        &problems);
    check(options.keyDelay >= pallix::Micros(0) && options.keyDelay <= pallix::Micros(60'000'000),
          "a key delay from 0 to a minute");
    check(options.faults.ackAtByte >= 0 && options.faults.ackAtByte <= 73,
          "an acknowledgement fault names an upload byte");
    return 0;
}
