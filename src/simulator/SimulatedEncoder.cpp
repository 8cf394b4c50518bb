#include "SimulatedEncoder.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include "KeyTable.h"
#include "link/Protocol.h"

namespace pallix::sim {

namespace p = pallix::protocol;

Options optionsFromEnvironment(QString* error) {
    Options options;
    QStringList problems;
    const QString delay = qEnvironmentVariable("PALLIX_SIM_KEY_DELAY_MS");
    if (!delay.isEmpty()) {
        bool ok = false;
        const double ms = delay.toDouble(&ok);
        if (ok && ms >= 0)
            options.keyDelay = Micros(static_cast<long long>(ms * 1000));
        else
            problems << QStringLiteral("PALLIX_SIM_KEY_DELAY_MS=%1 is not a number of milliseconds")
                            .arg(delay);
    }
    const QStringList faults =
        qEnvironmentVariable("PALLIX_SIM_FAULT").split(u',', Qt::SkipEmptyParts);
    for (const QString& fault : faults) {
        if (fault == u"no-device") {
            options.faults.noDevice = true;
        } else if (fault == u"stuck-status") {
            options.faults.statusStuck = true;
        } else if (fault.startsWith(u"identify=")) {
            options.faults.identifyAs = fault.mid(9).toStdString();
        } else if (fault.startsWith(u"ack=")) {
            const QString spec = fault.mid(4);
            const qsizetype colon = spec.indexOf(u':');
            bool ok = false;
            const int byte = spec.left(colon).toInt(&ok);
            if (ok && byte >= 1 && byte <= p::kUploadBytes) {
                options.faults.ackAtByte = byte;
                if (colon >= 0) options.faults.ackText = spec.mid(colon + 1).toStdString();
            } else {
                problems << QStringLiteral("PALLIX_SIM_FAULT: %1 names no upload byte 1 to 73")
                                .arg(fault);
            }
        } else {
            problems << QStringLiteral("PALLIX_SIM_FAULT: unknown fault %1").arg(fault);
        }
    }
    options.logPath = qEnvironmentVariable("PALLIX_SIM_LOG");
    options.memoryPath = qEnvironmentVariable("PALLIX_SIM_MEMORY");
    if (error) *error = problems.join(u'\n');
    return options;
}

SimulatedEncoder::SimulatedEncoder(EventPump& pump, std::unique_ptr<KeySink> keys, Options options)
    : pump_(pump), keys_(std::move(keys)), options_(std::move(options)) {
    loadMemory();
}

SimulatedEncoder::~SimulatedEncoder() {
    for (int id : pendingKeys_) pump_.cancel(id);
}

std::uint16_t SimulatedEncoder::Inp32(std::uint16_t port) {
    return port == kStatusPort ? status() : 0;
}

void SimulatedEncoder::Out32(std::uint16_t port, std::uint16_t value) {
    if (port == kDataPort) write(static_cast<std::uint8_t>(value & 0xFF));
}

std::uint8_t SimulatedEncoder::PortIn(std::uint16_t port) {
    return port == kStatusPort ? status() : 0;
}

void SimulatedEncoder::PortOut(std::uint16_t port, std::uint8_t value) {
    if (port == kDataPort) write(value);
}

std::uint8_t SimulatedEncoder::status() {
    // Bit 0, output buffer full: the keyboard's answer to a write waits until the host's keyboard
    // driver has read it, shortly after the write.
    if (options_.faults.statusStuck) return 0x01;
    return pump_.now() < busyUntil_ ? 0x01 : 0x00;
}

void SimulatedEncoder::write(std::uint8_t value) {
    busyUntil_ = pump_.now() + options_.statusBusy;
    if (!expectParameter_) {
        // Only Set Typematic Rate/Delay carries a message; other commands mean nothing here.
        expectParameter_ = value == p::kSetTypematic;
        return;
    }
    expectParameter_ = false;
    message(value);
}

void SimulatedEncoder::message(std::uint8_t value) {
    received_.push_back(value);
    log(QStringLiteral("rx ") + QString::number(value, 16).rightJustified(2, u'0').toUpper());
    if (options_.faults.noDevice) return;

    // Identify and release are commands wherever they come; every other byte after an identify
    // is the next upload byte.
    if (value == p::kIdentify) {
        state_ = State::Identified;
        uploadIndex_ = 0;
        reply(options_.faults.identifyAs ? *options_.faults.identifyAs
                                         : std::string(p::kIdentificationWord));
        return;
    }
    if (value == p::kRelease) {
        state_ = State::Idle;
        uploadIndex_ = 0;
        reply(p::kReleaseAck);
        return;
    }
    if (state_ != State::Identified) return;

    incoming_[static_cast<std::size_t>(uploadIndex_)] = value;
    ++uploadIndex_;
    const bool last = uploadIndex_ == p::kUploadBytes;
    if (last) {
        std::copy_n(incoming_.begin(), codes_.size(), codes_.begin());
        mode_ = incoming_[p::kInputs];
        ++uploadsCompleted_;
        state_ = State::Idle;
        uploadIndex_ = 0;
        saveMemory();
    }
    const int byteNumber = last ? p::kUploadBytes : uploadIndex_;
    if (options_.faults.ackAtByte == byteNumber) {
        if (options_.faults.ackText) reply(*options_.faults.ackText);
    } else {
        reply(last ? p::kLastAck : p::kCodeAck);
    }
    if (last && onProgrammed) onProgrammed();
}

void SimulatedEncoder::reply(std::string_view text) {
    log(QStringLiteral("tx ") +
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    for (char c : text) {
        if (const auto position = positionOfChar(c)) {
            typeKey(*position, true);
            typeKey(*position, false);
        }
    }
}

void SimulatedEncoder::typeKey(int position, bool down) {
    // The device types one key after another; a key down costs one key delay.
    const Micros now = pump_.now();
    if (typingUntil_ < now) typingUntil_ = now;
    if (down) typingUntil_ += options_.keyDelay;
    auto id = std::make_shared<int>(0);
    *id = pump_.schedule(typingUntil_ - now, [this, position, down, id] {
        std::erase(pendingKeys_, *id);
        if (down) ++keysTyped_;
        if (keys_) keys_->key(position, down);
    });
    pendingKeys_.push_back(*id);
}

void SimulatedEncoder::pressInput(int input, bool down) {
    if (input < 0 || input >= p::kInputs) return;
    typeKey(codes_[static_cast<std::size_t>(input)], down);
}

void SimulatedEncoder::log(const QString& line) const {
    if (options_.logPath.isEmpty()) return;
    QFile file(options_.logPath);
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    file.write(line.toLatin1() + '\n');
}

void SimulatedEncoder::loadMemory() {
    if (options_.memoryPath.isEmpty()) return;
    QFile file(options_.memoryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    const QStringList numbers = QString::fromLatin1(file.readAll()).split(u' ', Qt::SkipEmptyParts);
    if (numbers.size() != p::kUploadBytes) return;
    std::array<std::uint8_t, 73> values{};
    for (int i = 0; i < p::kUploadBytes; ++i) {
        bool ok = false;
        const int v = numbers[i].trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 255) return;
        values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    std::copy_n(values.begin(), codes_.size(), codes_.begin());
    mode_ = values[p::kInputs];
}

void SimulatedEncoder::saveMemory() const {
    if (options_.memoryPath.isEmpty()) return;
    QSaveFile file(options_.memoryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
    QStringList numbers;
    for (std::uint8_t code : codes_) numbers << QString::number(code);
    numbers << QString::number(mode_);
    file.write(numbers.join(u' ').toLatin1() + '\n');
    file.commit();
}

}  // namespace pallix::sim
