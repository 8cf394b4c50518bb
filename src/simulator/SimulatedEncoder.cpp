#include "SimulatedEncoder.h"

#include <QtDebug>
#include <algorithm>

#include "KeyTable.h"
#include "link/LineReply.h"
#include "link/Protocol.h"
#include "platform/RegularFile.h"
#include "platform/porthelper/PortWire.h"

namespace pallix::sim {

namespace p = pallix::protocol;

SimulatedEncoder::SimulatedEncoder(EventPump& pump, std::unique_ptr<KeySink> keys, Options options)
    : pump_(pump), keys_(std::move(keys)), options_(std::move(options)) {
    if (keys_)
        keys_->onProblem = [this](const QString& reason) {
            typingProblem_ = reason;
            emit typingFailed();
        };
    loadMemory();
}

SimulatedEncoder::~SimulatedEncoder() {
    if (keyTimer_) pump_.cancel(keyTimer_);
    if (lineBound_) pump_.cancel(lineBound_);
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
    if (byteNumber == 1) ++passesStarted_;
    if (options_.faults.ackAtByte == byteNumber &&
        (!options_.faults.ackFirstPassOnly || passesStarted_ == 1)) {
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
            const std::optional<std::uint16_t> lineKey =
                options_.repliesOnLine ? replyKey(c) : std::nullopt;
            typeKey(*position, true, lineKey);
            typeKey(*position, false, lineKey);
        }
    }
}

bool SimulatedEncoder::panelInputHeld() const {
    return std::any_of(heldKeys_.begin(), heldKeys_.end(), [](int key) { return key != 0; });
}

void SimulatedEncoder::beginExchange() {
    // As the port service: an exchange that holds the line (or still holds it while its last keys
    // go up) is carried on by the next one, which takes those key ups from the desktop too.
    if (line_ != Line::Closed) {
        exchangeProblem_.clear();
        if (lineBound_) pump_.cancel(lineBound_);
        lineBound_ = 0;
        line_ = Line::Open;
        return;
    }
    // As the port service: the line is taken once no key is down, waiting a bounded time; a key
    // that stays down refuses the exchange.
    if (panelInputHeld())
        pump_.runUntil([this] { return !panelInputHeld(); },
                       std::chrono::milliseconds(portwire::kKeysUpBoundMs));
    if (panelInputHeld()) {
        exchangeProblem_ = lineExchangeMessage(portwire::kKeyHeldDown);
        return;
    }
    exchangeProblem_.clear();
    lineKeysDown_ = 0;
    line_ = Line::Open;
}

void SimulatedEncoder::endExchange() {
    if (line_ != Line::Open) return;
    if (lineKeysDown_ == 0) {
        closeExchange();
        return;
    }
    line_ = Line::Ending;
    lineBound_ = pump_.schedule(std::chrono::milliseconds(portwire::kEndBoundMs), [this] {
        lineBound_ = 0;
        closeExchange();
    });
}

void SimulatedEncoder::closeExchange() {
    if (lineBound_) pump_.cancel(lineBound_);
    lineBound_ = 0;
    line_ = Line::Closed;
    lineKeysDown_ = 0;
}

void SimulatedEncoder::typeKey(int position, bool down, std::optional<std::uint16_t> lineKey) {
    // The device types one key after another; a key down costs one key delay, and its key up
    // follows it at once. One queue keeps them in order: timers of the same instant need not
    // fire in the order they were set, and a key up before its key down would leave the key
    // pressed.
    const Micros now = pump_.now();
    if (typingUntil_ < now) typingUntil_ = now;
    if (down) typingUntil_ += options_.keyDelay;
    keyQueue_.push_back({typingUntil_, position, down, lineKey});
    if (!keyTimer_) keyTimer_ = pump_.schedule(typingUntil_ - now, [this] { sendDueKeys(); });
}

void SimulatedEncoder::sendDueKeys() {
    keyTimer_ = 0;
    while (!keyQueue_.empty() && keyQueue_.front().at <= pump_.now()) {
        const TypedKey key = keyQueue_.front();
        keyQueue_.pop_front();
        sendKey(key.position, key.down, key.lineKey);
    }
    if (!keyQueue_.empty() && !keyTimer_)
        keyTimer_ = pump_.schedule(keyQueue_.front().at - pump_.now(), [this] { sendDueKeys(); });
}

void SimulatedEncoder::sendKey(int position, bool down, std::optional<std::uint16_t> lineKey) {
    if (down) ++keysTyped_;
    // Outside an exchange the line is the desktop's.
    bool toDesktop = true;
    if (lineKey && line_ != Line::Closed) {
        toDesktop = false;
        lineKeysDown_ = std::max(0, lineKeysDown_ + (down ? 1 : -1));
        if (onKey) onKey({*lineKey, down ? Press::Down : Press::Up});
        if (line_ == Line::Ending && lineKeysDown_ == 0) closeExchange();
    }
    if (toDesktop && keys_) keys_->key(position, down);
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
    const QString problem = appendToRegularFile(options_.logPath, line.toLatin1() + '\n');
    if (problem.isEmpty() || toldLogProblem_) return;
    toldLogProblem_ = true;
    qWarning().noquote() << QStringLiteral(
                                "The simulated encoder cannot write its log file %1 (%2).")
                                .arg(options_.logPath, problem);
}

// The memory file holds the 73 bytes of the last upload (72 key position numbers, then the mode
// byte) as decimal numbers separated by blanks.
void SimulatedEncoder::loadMemory() {
    if (options_.memoryPath.isEmpty()) return;
    const FileRead file = readRegularFile(options_.memoryPath, kLongestMemoryFile + 1);
    if (file.state == FileRead::State::Missing) return;  // a device that was never programmed
    const auto damaged = [this](const QString& why) {
        memoryProblem_ = QStringLiteral(
                             "The simulated encoder's memory file %1 %2; the encoder "
                             "starts blank, and the next upload replaces the file.")
                             .arg(options_.memoryPath, why);
    };
    if (file.state == FileRead::State::Unreadable) {
        damaged(QStringLiteral("cannot be read (%1)").arg(file.reason));
        return;
    }
    QString why;
    const std::optional<Memory> memory = parseMemory(file.bytes, &why);
    if (!memory) {
        damaged(why);
        return;
    }
    std::copy_n(memory->begin(), codes_.size(), codes_.begin());
    mode_ = (*memory)[p::kInputs];
}

void SimulatedEncoder::saveMemory() {
    if (options_.memoryPath.isEmpty()) return;
    // Written whole or not at all: a crash while writing leaves the previous memory.
    Memory memory{};
    std::copy(codes_.begin(), codes_.end(), memory.begin());
    memory[p::kInputs] = mode_;
    const QString reason = writeWholeFile(options_.memoryPath, memoryFile(memory));
    if (reason.isEmpty()) {
        memoryProblem_.clear();
        return;
    }
    memoryProblem_ = QStringLiteral(
                         "The simulated encoder cannot write its memory file %1 (%2); "
                         "the codeset it holds is lost when the program ends.")
                         .arg(options_.memoryPath, reason);
    qWarning().noquote() << memoryProblem_;
}

}  // namespace pallix::sim
