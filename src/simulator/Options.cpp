/*
 * Reads the simulator's settings from environment variables into Options, collecting a line for
 * each value it cannot use while leaving that setting as Options defaults it, and converts the
 * simulated memory between its array and a text file of byte values. optionsFrom takes the lookup
 * as a function, so callers can supply variables other than the process environment.
 */
#include "Options.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace pallix::sim {

namespace p = pallix::protocol;

// The longest key delay taken, in milliseconds: a minute per key is already far slower than any
// device, and keeps the delay within the clock's range.
constexpr double kLongestKeyDelayMs = 60'000;

Options optionsFromEnvironment(QString* error) {
    return optionsFrom([](const char* name) { return qEnvironmentVariable(name); }, error);
}

Options optionsFrom(const std::function<QString(const char*)>& variable, QString* error) {
    Options options;
    QStringList problems;
    const QString delay = variable("PALLIX_SIM_KEY_DELAY_MS");
    if (!delay.isEmpty()) {
        bool ok = false;
        const double ms = delay.toDouble(&ok);
        // Example: "2.5" gives 2500 microseconds; the cap of 60000 ms becomes 60000000, and NaN,
        // infinity, negatives and non-numbers are refused.
        if (ok && std::isfinite(ms) && ms >= 0 && ms <= kLongestKeyDelayMs)
            options.keyDelay = Micros(static_cast<long long>(ms * 1000));
        else
            problems << QStringLiteral(
                            "PALLIX_SIM_KEY_DELAY_MS=%1 is not a number of milliseconds from 0 "
                            "to %2")
                            .arg(delay)
                            .arg(kLongestKeyDelayMs);
    }
    // Faults are comma separated and handled in order, so a later ack or identify replaces an
    // earlier one; empty parts are skipped.
    const QStringList faults = variable("PALLIX_SIM_FAULT").split(u',', Qt::SkipEmptyParts);
    for (const QString& fault : faults) {
        if (fault == u"no-device") {
            options.faults.noDevice = true;
        } else if (fault == u"stuck-status") {
            options.faults.statusStuck = true;
        } else if (fault.startsWith(u"identify=")) {
            // 9 is the length of "identify="; the rest, possibly empty, is taken as it is.
            options.faults.identifyAs = fault.mid(9).toStdString();
        } else if (fault.startsWith(u"ack=") || fault.startsWith(u"ack-once=")) {
            // "ack=12:X" gives byte 12 and text X on every pass; "ack-once=5" gives byte 5 on the
            // first pass only and keeps the ack text as it was, since with no colon indexOf gives
            // -1 and left(-1) takes the whole string.
            const bool once = fault.startsWith(u"ack-once=");
            const QString what = fault.mid(once ? 9 : 4);
            const qsizetype colon = what.indexOf(u':');
            bool ok = false;
            const int byte = what.left(colon).toInt(&ok);
            if (ok && byte >= 1 && byte <= p::kUploadBytes) {
                options.faults.ackAtByte = byte;
                options.faults.ackFirstPassOnly = once;
                if (colon >= 0) options.faults.ackText = what.mid(colon + 1).toStdString();
            } else {
                problems << QStringLiteral("PALLIX_SIM_FAULT: %1 names no upload byte 1 to 73")
                                .arg(fault);
            }
        } else {
            problems << QStringLiteral("PALLIX_SIM_FAULT: unknown fault %1").arg(fault);
        }
    }
    const QString replies = variable("PALLIX_SIM_REPLIES");
    // "window" and an unset value keep repliesOnLine as Options sets it, and so does any other
    // value, after it is noted as a problem.
    if (replies == u"line")
        options.repliesOnLine = true;
    else if (!replies.isEmpty() && replies != u"window")
        problems << QStringLiteral(
                        "PALLIX_SIM_REPLIES=%1 is neither line nor window; the replies are typed "
                        "through the desktop")
                        .arg(replies);
    options.logPath = variable("PALLIX_SIM_LOG");
    options.memoryPath = variable("PALLIX_SIM_MEMORY");
    // error gets an empty string when every value was usable.
    if (error) *error = problems.join(u'\n');
    return options;
}

std::optional<Memory> parseMemory(const QByteArray& bytes, QString* why) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList numbers = QString::fromLatin1(bytes).split(blanks, Qt::SkipEmptyParts);
    // The size limit and the count are checked together, so an oversized file is refused with the
    // same message.
    if (bytes.size() > kLongestMemoryFile || numbers.size() != p::kUploadBytes) {
        *why = QStringLiteral("does not hold 73 numbers");
        return std::nullopt;
    }
    Memory memory{};
    for (int i = 0; i < p::kUploadBytes; ++i) {
        bool ok = false;
        const int v = numbers[i].toInt(&ok);
        // why is written without a null check, so a caller must pass one.
        if (!ok || v < 0 || v > 255) {
            *why = QStringLiteral("holds %1 where a byte belongs").arg(numbers[i]);
            return std::nullopt;
        }
        memory[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    return memory;
}

QByteArray memoryFile(const Memory& memory) {
    QByteArrayList numbers;
    for (std::uint8_t byte : memory) numbers << QByteArray::number(byte);
    // Single spaces and a closing newline, which parseMemory's split on whitespace reads back to
    // the same array.
    return numbers.join(' ') + '\n';
}

}  // namespace pallix::sim
