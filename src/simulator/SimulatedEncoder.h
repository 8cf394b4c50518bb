#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeySink.h"
#include "Options.h"
#include "platform/EventPump.h"
#include "platform/PortAccess.h"

namespace pallix::sim {

// A Pallix encoder on the keyboard line, together with the keyboard controller it sits behind.
// It takes 0xF3 followed by a message byte on the data port and answers by typing.
//
// Between an identify byte and a release byte the device belongs to the program talking to it:
// it takes upload bytes and does not scan the arcade panel. Otherwise each input of the panel
// types its key: the key of the programmed codeset when the last upload chose custom mode (a
// mode byte other than 0), else the key of the device's own set.
//
// With Options::repliesOnLine it is also the keyboard line that the port service reads: during an
// exchange its replies reach the program as the line's key events, held from the desktop as the
// helper holds the line, and a panel input that is down when an exchange begins is waited for as
// the helper waits for a key; one that stays down refuses the exchange, as the helper refuses it.
class SimulatedEncoder : public QObject, public PortAccess, public KeyLine {
    Q_OBJECT
public:
    SimulatedEncoder(EventPump& pump, std::unique_ptr<KeySink> keys, Options options = {});
    ~SimulatedEncoder() override;

    std::uint16_t Inp32(std::uint16_t port) override;
    void Out32(std::uint16_t port, std::uint16_t value) override;
    std::uint8_t PortIn(std::uint16_t port) override;
    void PortOut(std::uint16_t port, std::uint8_t value) override;
    KeyLine* keyLine() override { return options_.repliesOnLine ? this : nullptr; }

    void beginExchange() override;
    void endExchange() override;
    std::string exchangeProblem() const override { return exchangeProblem_; }

    Options& options() { return options_; }

    // Every message byte received, in order.
    const std::vector<std::uint8_t>& received() const { return received_; }
    // The last codeset programmed: 72 key position numbers and the mode byte.
    const std::array<std::uint8_t, 72>& codes() const { return codes_; }
    std::uint8_t mode() const { return mode_; }
    int uploadsCompleted() const { return uploadsCompleted_; }
    // Keys typed so far (down and up count as one).
    int keysTyped() const { return keysTyped_; }
    // Whether the device is still typing.
    bool typing() const { return !keyQueue_.empty(); }

    // An input of the arcade panel pressed or released: the device types the key that its memory
    // assigns to that input (a key down while held, a key up on release). A press while the
    // device belongs to the program is not seen; a release always types the key up of the key
    // that went down, even when an upload has changed the input's key meanwhile.
    void pressInput(int input, bool down);
    // Whether the device has typed a key down for the input and not yet its key up.
    bool inputHeld(int input) const;

    // The key position number that the input types now (0 when it types nothing).
    int positionForInput(int input) const;
    // Whether the device uses the programmed codeset (the last mode byte was not 0).
    bool customMode() const { return mode_ != 0; }
    // The device's own key set, used while custom mode is off.
    static const std::array<std::uint8_t, 72>& ownSet();

    // Whether a program has identified the device and not yet released it.
    bool heldByHost() const { return hostHeld_; }

    // Empty when the memory file (Options::memoryPath) was read and written without trouble;
    // otherwise what went wrong. A damaged memory file is ignored: the device starts blank.
    const QString& memoryProblem() const { return memoryProblem_; }
    // Empty while the keys it types may reach the program; otherwise why they do not.
    const QString& typingProblem() const { return typingProblem_; }

    // Called after each completed upload.
    std::function<void()> onProgrammed;

signals:
    // After an upload has completed.
    void programmed();
    // When heldByHost() changes.
    void hostChanged(bool held);
    // When its keys turn out not to reach the program (typingProblem() says why).
    void typingFailed();

private:
    void write(std::uint8_t value);
    std::uint8_t status();
    void message(std::uint8_t value);
    void reply(std::string_view text);
    // Types a key: through the desktop, or as the line's key event `lineKey` (the kernel's key
    // code) when one is given and an exchange holds the line. Keys go out in the order typed.
    void typeKey(int position, bool down, std::optional<std::uint16_t> lineKey = {});
    // Sends the typed keys that are due, in order, and waits for the next one.
    void sendDueKeys();
    void sendKey(int position, bool down, std::optional<std::uint16_t> lineKey);
    void closeExchange();
    bool panelInputHeld() const;
    void log(const QString& line) const;
    void loadMemory();
    void saveMemory();
    void setHost(bool held);

    EventPump& pump_;
    std::unique_ptr<KeySink> keys_;
    Options options_;

    bool expectParameter_ = false;
    Micros busyUntil_{0};
    enum class State { Idle, Identified } state_ = State::Idle;
    int uploadIndex_ = 0;
    std::array<std::uint8_t, 73> incoming_{};

    std::vector<std::uint8_t> received_;
    std::array<std::uint8_t, 72> codes_{};
    std::uint8_t mode_ = 0;
    int uploadsCompleted_ = 0;
    int passesStarted_ = 0;  // upload passes begun, counted at their first byte
    int keysTyped_ = 0;

    Micros typingUntil_{0};
    struct TypedKey {
        Micros at;  // when it goes out
        int position;
        bool down;
        std::optional<std::uint16_t> lineKey;
    };
    std::deque<TypedKey> keyQueue_;  // keys typed and not yet sent, in order
    int keyTimer_ = 0;               // id of the scheduled sending of the first, 0 for none

    enum class Line { Closed, Open, Ending } line_ = Line::Closed;
    std::string exchangeProblem_;  // why the last exchange was refused, as the port service says
    int lineKeysDown_ = 0;         // keys of the exchange that went down and are not up yet
    int lineBound_ = 0;            // id of the scheduled end of an ending exchange, 0 for none

    bool hostHeld_ = false;
    std::array<int, 72> heldKeys_{};  // per input: the key position typed down, 0 when up
    QString memoryProblem_;
    QString typingProblem_;
    mutable bool toldLogProblem_ = false;  // a log file that cannot be written is reported once
};

}  // namespace pallix::sim
