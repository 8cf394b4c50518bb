#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "face/Pallix.h"
#include "link/Connection.h"
#include "link/PortLink.h"
#include "platform/Desktop.h"
#include "platform/EventPump.h"
#include "state/Codeset.h"
#include "state/LaunchState.h"

namespace pallix {

// The upload: programs the current codeset into the Pallix. One pass sends the 72 key position
// numbers in input order and then the mode byte, each answered by the device's typed
// acknowledgement; a pass that misses one is repeated after a fresh handshake.
class Upload {
public:
    // The progress bar's left end and full width, in the window's pixels.
    static constexpr float kBarLeft = 32;
    static constexpr float kBarWidth = 257;
    // How long the device has to acknowledge each byte.
    static constexpr Micros kAckWait = 1s;
    // Passes that may fail in a row before the upload gives up and tells the user.
    static constexpr int kMaxFailedPasses = 3;

    // `CustomMode` is the mode byte's owner (1 custom codeset, 0 the device's own set); it is read
    // at the start of every pass.
    Upload(Pallix& window, Connection& connection, PortLink& link, Codeset& codeset,
           CodesetStore& store, const short& CustomMode, LaunchState& launch, Desktop& desktop);

    short CodeIndex = 0;       // 0..72: the byte being sent
    short UploadTimedOut = 0;  // -1 when an acknowledgement did not come in time
    QString BitString;         // bits 0 to 6 of the byte being sent, bit 0 first
    std::array<short, 7> Bits{};

    // Fills Bits and BitString from bits 0 to 6 of `code`.
    void CodeToBits(int code);
    // The upload button: the whole upload, from the handshake to the final release.
    void Image1_Click();
    // Uploads `codeset` exactly as the upload button does (handshakes, passes, messages), with
    // its entry 72 as the mode byte, but as a codeset held for a while: default.pxz stays as it
    // was, no application starts, and the chosen codeset's letter stays as it is. It needs no
    // codeset chosen and no "Pallix Ready": a failed try may be repeated at once. Returns whether
    // the encoder confirmed it.
    bool UploadAside(const Codeset& codeset);
    // Blinks the lamp Image18 while a pass runs.
    void Timer1_Timer();

    // Runs after a completed upload when LaunchAfterUpload is set: starts the codeset's
    // application and ends the program. Nothing happens while it is empty.
    std::function<void()> startLaunchTarget;

    // Whether an upload is under way (from its first handshake to its final release).
    bool running() const { return running_; }
    // Whether the last upload ended with a pass that the device acknowledged to its last byte.
    bool confirmed() const { return confirmed_; }

    // Called before each byte of a pass goes out, CodeIndex holding its index.
    std::function<void()> onByte;
    // Called when the encoder confirmed an upload of the upload button's, which it now holds.
    std::function<void()> onConfirmed;

private:
    // The whole upload of `sending_`, from the handshake to the final release.
    void run();
    // Runs one pass; returns whether every byte was acknowledged.
    bool runPass();
    void startPass();
    void endPass();
    void showProgress();
    void complete();
    void giveUp();
    void finish();
    // The first input whose key position number the device cannot take as a key, if any.
    std::optional<int> unsendableInput() const;

    Pallix& window_;
    Connection& connection_;
    PortLink& link_;
    Codeset& codeset_;
    CodesetStore& store_;
    const short& customMode_;
    LaunchState& launch_;
    Desktop& desktop_;
    bool running_ = false;
    bool confirmed_ = false;
    const Codeset* sending_ = &codeset_;  // the codeset of the upload under way
    bool aside_ = false;                  // it is held for a while: it does not become the default
};

}  // namespace pallix
