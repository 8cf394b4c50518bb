#include "Upload.h"

#include <QPalette>

#include "keys/BoardTerminals.h"
#include "link/Protocol.h"

namespace pallix {

namespace {
namespace p = protocol;

QString text(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

const QString kSilentTitle = QStringLiteral("PX:");
}  // namespace

Upload::Upload(Pallix& window, Connection& connection, PortLink& link, Codeset& codeset,
               CodesetStore& store, const short& CustomMode, LaunchState& launch, Desktop& desktop)
    : window_(window),
      connection_(connection),
      link_(link),
      codeset_(codeset),
      store_(store),
      customMode_(CustomMode),
      launch_(launch),
      desktop_(desktop) {
    window_.Timer1.onTimer = [this] { Timer1_Timer(); };
}

void Upload::CodeToBits(int code) {
    BitString.clear();
    for (std::size_t k = 0; k < Bits.size(); ++k) {
        Bits[k] = (code & (1 << k)) != 0 ? 1 : 0;
        BitString += QChar(u'0' + Bits[k]);
    }
}

void Upload::Timer1_Timer() {
    if (window_.Image18->isHidden())
        window_.Image18->show();
    else
        window_.Image18->hide();
}

std::optional<int> Upload::unsendableInput() const {
    for (int input = 0; input < p::kInputs; ++input) {
        const short code = sending_->KeyPos[static_cast<std::size_t>(input)];
        if (code < 0 || code > p::kLargestKeyCode) return input;
    }
    return std::nullopt;
}

void Upload::Image1_Click() {
    confirmed_ = false;
    // Only while connected, and with a codeset chosen.
    if (window_.status() != status::kReady || window_.lbl_CSelect->text() == u"--") {
        desktop_.beep();
        return;
    }
    // The caption reads "Pallix Ready" again while the final release waits, so it alone would let
    // a second upload start inside this one: the exchange guard keeps it out until the very end.
    if (!connection_.userMayAct()) return;
    sending_ = &codeset_;
    aside_ = false;
    run();
}

bool Upload::UploadAside(const Codeset& codeset) {
    confirmed_ = false;
    if (!connection_.userMayAct()) return false;
    sending_ = &codeset;
    aside_ = true;
    run();
    sending_ = &codeset_;
    aside_ = false;
    return confirmed_;
}

void Upload::run() {
    // Every key must be a number the device takes as a key: 254 and 255 would reach it as its
    // release and identify commands, and others do not fit in a byte. A codeset holding one is
    // not uploaded at all, before any byte goes out.
    if (const std::optional<int> input = unsendableInput()) {
        desktop_.message(
            QStringLiteral("The codeset \"%1\" cannot be uploaded: terminal %2 holds the key "
                           "number %3, and the Pallix takes only numbers from 0 to %4 as keys. "
                           "Nothing was sent.\n\nAssign a key to terminal %2 again in the "
                           "editor, then upload again.")
                .arg(sending_->CodesetName, board::inputName(*input),
                     QString::number(sending_->KeyPos[static_cast<std::size_t>(*input)]),
                     QString::number(p::kLargestKeyCode)),
            Desktop::Icon::Warning);
        return;
    }

    Connection::Exchange exchange(connection_);
    running_ = true;
    struct Stopped {
        bool& running;
        ~Stopped() { running = false; }
    } stopped{running_};

    // The reply field still holds the last answer (the release's "ok", or keys of the panel),
    // which would spoil the first attempt: every upload is framed by one identify byte.
    connection_.clearReply();
    // The handshake's outcome is not examined: after a failed one the first byte goes
    // unanswered and the pass is repeated.
    connection_.ConnectDevice();
    // A handshake that could not hold the keyboard line has said why; nothing was sent.
    if (!connection_.lineProblem().isEmpty()) {
        finish();
        return;
    }
    for (int failedPasses = 0;;) {
        confirmed_ = runPass();
        // With BypassMode a pass that missed an acknowledgement counts as complete.
        if (confirmed_ || connection_.BypassMode) break;
        // A pass that lost the line is not repeated: the user is told why.
        if (++failedPasses == kMaxFailedPasses || !connection_.lineProblem().isEmpty()) {
            giveUp();
            return;
        }
        connection_.ReleaseDevice();
        connection_.clearReply();
        connection_.ConnectAttempt = 0;
        connection_.ConnectDevice();
    }
    complete();
}

bool Upload::runPass() {
    startPass();
    {
        Connection::LineExchange lineExchange(connection_);
        for (CodeIndex = 0; CodeIndex <= p::kInputs; ++CodeIndex) {
            // The mode byte is the codeset's last entry, which startPass set for an upload of the
            // chosen codeset.
            const short code = sending_->KeyPos[static_cast<std::size_t>(CodeIndex)];
            CodeToBits(code);
            window_.lbl_LixBin->setText(BitString);
            showProgress();
            if (connection_.SilentMode && CodeIndex % 4 == 0)
                window_.setWindowTitle(window_.windowTitle() + u'-');
            if (onByte) onByte();
            link_.SendByte(code);
            // Each key position number is answered "1", the mode byte "ok".
            const QString expected = text(CodeIndex == p::kInputs ? p::kLastAck : p::kCodeAck);
            if (!connection_.waitForReply(expected, kAckWait)) UploadTimedOut = -1;
            connection_.clearReply();
            if (UploadTimedOut) break;
        }
    }
    // A pass whose exchange the line's keeper ended, even after its last acknowledgement (the
    // user's session was left, say), is not taken as complete: the device was not released.
    const bool complete = !UploadTimedOut && connection_.lineProblem().isEmpty();
    endPass();
    return complete;
}

void Upload::startPass() {
    window_.img_ExitDark->show();
    connection_.DeviceBusy = -1;
    UploadTimedOut = 0;
    desktop_.setWaitCursor(true);
    window_.setStatus(status::kUploading);
    window_.shp_Progress->setWidthF(0);
    window_.shp_Progress->setBackColor(colours::kPureGreen);
    window_.shp_Progress->setFillColor(Qt::black);
    window_.Timer1.setEnabled(true);
    window_.Line1->show();
    window_.Line2->show();
    connection_.focusReply();
    if (!aside_) codeset_.KeyPos[p::kInputs] = customMode_;
    window_.img_balloon->show();
    if (connection_.SilentMode) window_.setWindowTitle(kSilentTitle);
}

void Upload::showProgress() {
    // Before byte i the bar is 257 * i / 72 wide; the two lines end at its right end.
    window_.shp_Progress->setWidthF(
        static_cast<float>(static_cast<double>(kBarWidth) / p::kInputs * CodeIndex));
    const double end = static_cast<double>(window_.shp_Progress->widthF()) + kBarLeft;
    window_.Line1->setX2(end);
    window_.Line2->setX2(end);
}

void Upload::endPass() {
    window_.shp_Progress->setWidthF(kBarWidth);
    window_.shp_Progress->setBackColor(colours::kPureGreen);
    window_.shp_Progress->setFillColor(colours::kPureGreen);
    window_.Timer1.setEnabled(false);
    window_.Image18->hide();
    window_.Line1->hide();
    window_.Line2->hide();
    window_.lbl_LixBin->clear();
    window_.img_balloon->hide();
    if (connection_.SilentMode) window_.setWindowTitle(kAppTitle);
}

void Upload::complete() {
    window_.setStatus(status::kFinished);
    if (!aside_) {
        // Reports its own failure; the device holds the codeset anyway.
        store_.SaveDefaultCodeset();
        setTextColour(*window_.lbl_CSelect, colours::kPureGreen);
        if (onConfirmed) onConfirmed();
    }
    connection_.clearReply();
    connection_.ConnectDevice();
    connection_.ReleaseDevice();
    if (!aside_ && launch_.LaunchAfterUpload && startLaunchTarget) startLaunchTarget();
    finish();
}

void Upload::giveUp() {
    // The device is left in the middle of an upload: release it before anyone is asked to read
    // anything, then tell the user (also in silent mode, so that a failed upload at log-on does
    // not pass unnoticed), and reconnect so that the caption tells the state of the line again:
    // "Pallix Ready" when the device answers, so that the user can try again at once, or
    // "Connection Failed".
    // A pass that lost the keyboard line: the device was not at fault.
    const QString lineProblem = connection_.lineProblem();
    connection_.ReleaseDevice();
    desktop_.setWaitCursor(false);
    desktop_.message(
        lineProblem.isEmpty()
            ? QStringLiteral(
                  "The Pallix did not accept the codeset \"%1\": it stopped acknowledging the "
                  "upload %2 times in a row. The default codeset was left as it was.\n\nCheck "
                  "that the Pallix sits on the keyboard line between the keyboard and the PC and "
                  "that its plugs are firmly in, leave the keyboard and the control panel "
                  "untouched while the upload runs, and upload again.")
                  .arg(sending_->CodesetName, QString::number(kMaxFailedPasses))
            : QStringLiteral("The codeset \"%1\" was not uploaded, and the default codeset was "
                             "left as it was. ")
                      .arg(sending_->CodesetName) +
                  lineProblem,
        Desktop::Icon::Warning);
    connection_.clearReply();
    connection_.ConnectAttempt = 0;
    connection_.ConnectDevice();
    connection_.ReleaseDevice();
    finish();
}

void Upload::finish() {
    connection_.DeviceBusy = 0;
    window_.img_ExitDark->hide();
    // The final handshake restores the pointer when it succeeds; a failed one must not leave
    // the hourglass behind.
    desktop_.setWaitCursor(false);
}

}  // namespace pallix
