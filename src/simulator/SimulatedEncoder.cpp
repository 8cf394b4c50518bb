#include "SimulatedEncoder.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QtDebug>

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
            const QString what = fault.mid(4);
            const qsizetype colon = what.indexOf(u':');
            bool ok = false;
            const int byte = what.left(colon).toInt(&ok);
            if (ok && byte >= 1 && byte <= p::kUploadBytes) {
                options.faults.ackAtByte = byte;
                if (colon >= 0) options.faults.ackText = what.mid(colon + 1).toStdString();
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
        setHost(true);
        reply(options_.faults.identifyAs ? *options_.faults.identifyAs
                                         : std::string(p::kIdentificationWord));
        return;
    }
    if (value == p::kRelease) {
        state_ = State::Idle;
        uploadIndex_ = 0;
        reply(p::kReleaseAck);
        setHost(false);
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
    if (last) {
        if (onProgrammed) onProgrammed();
        emit programmed();
    }
}

void SimulatedEncoder::setHost(bool held) {
    if (hostHeld_ == held) return;
    hostHeld_ = held;
    emit hostChanged(held);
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

namespace {

// The device's own set: the usual two-player layout of arcade emulators, the same keys in both
// layers.
constexpr std::array<std::uint8_t, p::kInputs> makeOwnSet() {
    std::array<std::uint8_t, p::kInputs> set{};
    constexpr std::pair<int, std::uint8_t> normal[] = {
        // Joystick 1: the arrow keys; joystick 2: R, F, D, G.
        {0, 83},
        {2, 84},
        {4, 79},
        {6, 89},
        {7, 20},
        {5, 34},
        {3, 33},
        {1, 35},
        // Player 1, buttons 1 to 8: L Ctrl, L Alt, Space, L Shift, Z, X, C, V.
        {30, 58},
        {28, 60},
        {26, 61},
        {24, 44},
        {25, 46},
        {27, 47},
        {29, 48},
        {31, 49},
        // Player 2, buttons A to H: A, S, Q, W, I, K, J, L.
        {22, 31},
        {23, 32},
        {20, 17},
        {21, 18},
        {18, 24},
        {19, 38},
        {16, 37},
        {17, 39},
        // Start and coin: I and K (1, 5) for player 1, J and L (2, 6) for player 2.
        {14, 2},
        {12, 6},
        {15, 3},
        {13, 7},
        // Cabinet buttons M, O, Q, S, U, W: Esc, P, Tab, Enter, 9, F1;
        // N, P, R, T, V, X: 3, 7, 4, 8, 0, F2.
        {10, 110},
        {8, 26},
        {38, 16},
        {36, 43},
        {34, 10},
        {32, 112},
        {11, 4},
        {9, 8},
        {39, 5},
        {37, 9},
        {35, 11},
        {33, 113},
    };
    for (const auto& [input, position] : normal) {
        set[static_cast<std::size_t>(input)] = position;
        if (input >= 8) set[static_cast<std::size_t>(input + 32)] = position;
    }
    return set;
}

constexpr std::array<std::uint8_t, p::kInputs> kOwnSet = makeOwnSet();

}  // namespace

const std::array<std::uint8_t, 72>& SimulatedEncoder::ownSet() {
    return kOwnSet;
}

int SimulatedEncoder::positionForInput(int input) const {
    if (input < 0 || input >= p::kInputs) return 0;
    const auto index = static_cast<std::size_t>(input);
    return customMode() ? codes_[index] : kOwnSet[index];
}

bool SimulatedEncoder::inputHeld(int input) const {
    return input >= 0 && input < p::kInputs && heldKeys_[static_cast<std::size_t>(input)] != 0;
}

void SimulatedEncoder::pressInput(int input, bool down) {
    if (input < 0 || input >= p::kInputs) return;
    int& held = heldKeys_[static_cast<std::size_t>(input)];
    if (!down) {
        if (held == 0) return;
        typeKey(held, false);
        held = 0;
        return;
    }
    // A switch that is already closed stays closed; a device that is not there, or that is
    // busy with the program, types nothing.
    if (held != 0 || options_.faults.noDevice || hostHeld_) return;
    const int position = positionForInput(input);
    if (!keyAtPosition(position)) return;
    held = position;
    typeKey(position, true);
}

void SimulatedEncoder::log(const QString& line) const {
    if (options_.logPath.isEmpty()) return;
    QFile file(options_.logPath);
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    file.write(line.toLatin1() + '\n');
}

// The memory file holds the 73 bytes of the last upload (72 key position numbers, then the mode
// byte) as decimal numbers separated by blanks.
void SimulatedEncoder::loadMemory() {
    if (options_.memoryPath.isEmpty()) return;
    QFile file(options_.memoryPath);
    if (!file.exists()) return;  // a device that was never programmed
    const auto damaged = [this](const QString& why) {
        memoryProblem_ = QStringLiteral(
                             "The simulated encoder's memory file %1 %2; the encoder "
                             "starts blank, and the next upload replaces the file.")
                             .arg(options_.memoryPath, why);
    };
    if (!file.open(QIODevice::ReadOnly)) {
        damaged(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return;
    }
    constexpr qint64 kLongest = 4 * p::kUploadBytes;  // "255 " each
    const QByteArray bytes = file.read(kLongest + 1);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList numbers = QString::fromLatin1(bytes).split(blanks, Qt::SkipEmptyParts);
    if (bytes.size() > kLongest || numbers.size() != p::kUploadBytes) {
        damaged(QStringLiteral("does not hold 73 numbers"));
        return;
    }
    std::array<std::uint8_t, p::kUploadBytes> values{};
    for (int i = 0; i < p::kUploadBytes; ++i) {
        bool ok = false;
        const int v = numbers[i].toInt(&ok);
        if (!ok || v < 0 || v > 255) {
            damaged(QStringLiteral("holds %1 where a byte belongs").arg(numbers[i]));
            return;
        }
        values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    std::copy_n(values.begin(), codes_.size(), codes_.begin());
    mode_ = values[p::kInputs];
}

void SimulatedEncoder::saveMemory() {
    if (options_.memoryPath.isEmpty()) return;
    // Written whole or not at all: a crash while writing leaves the previous memory.
    QSaveFile file(options_.memoryPath);
    QStringList numbers;
    for (std::uint8_t code : codes_) numbers << QString::number(code);
    numbers << QString::number(mode_);
    const QByteArray text = numbers.join(u' ').toLatin1() + '\n';
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) {
        memoryProblem_.clear();
        return;
    }
    memoryProblem_ = QStringLiteral(
                         "The simulated encoder cannot write its memory file %1 (%2); "
                         "the codeset it holds is lost when the program ends.")
                         .arg(options_.memoryPath, file.errorString());
    qWarning().noquote() << memoryProblem_;
}

}  // namespace pallix::sim
