/*
 * Runs the handshake with the device: each exchange sends a protocol byte through the PortLink,
 * then pumps events until the reply text matches the expected word, a time limit passes, or the
 * KeyLine reports a lost line. The reply is collected in lineReply_ when a KeyLine exists, and
 * otherwise read from the window's Text1 field. Exchange and LineExchange objects are held for the
 * length of each exchange, and userMayAct beeps and refuses user actions while one runs.
 */
#include "Connection.h"

#include "Protocol.h"

namespace pallix {

namespace {
// The protocol's words are turned into text as Latin-1, so they can be compared with the reply
// text.
const QString kIdentificationWord =
    QString::fromLatin1(protocol::kIdentificationWord.data(), protocol::kIdentificationWord.size());
const QString kReleaseAck =
    QString::fromLatin1(protocol::kReleaseAck.data(), protocol::kReleaseAck.size());
}  // namespace

Connection::Connection(Pallix& window, PortLink& link, EventPump& pump, Desktop& desktop,
                       KeyLine* line)
    : window_(window), link_(link), pump_(pump), desktop_(desktop), line_(line) {
    // With a KeyLine, every key it delivers builds lineReply_, and reply() reads there instead of
    // the window.
    if (line_) line_->onKey = [this](const KeyLine::Key& key) { lineReply_.key(key); };
}

QString Connection::reply() const {
    return line_ ? lineReply_.text() : window_.Text1->text();
}

void Connection::clearReply() {
    lineReply_.clear();
    window_.Text1->clear();
}

void Connection::focusReply() {
    if (!line_) window_.Text1->setFocus();
}

// The result is checked again after the pump, so a reply that matched just as the limit ran out
// still counts; a lost line ends the wait early and gives false.
bool Connection::waitForReply(const QString& expected, std::optional<Micros> limit) {
    // An exchange that lost the line gets no reply: the wait ends at once.
    pump_.runUntil([&] { return reply() == expected || !lineProblem().isEmpty(); }, limit);
    return reply() == expected;
}

QString Connection::lineProblem() const {
    return line_ ? QString::fromStdString(line_->exchangeProblem()) : QString();
}

bool Connection::userMayAct() {
    if (!exchangeRunning()) return true;
    desktop_.beep();
    return false;
}

void Connection::ReleaseDevice() {
    Exchange exchange(*this);
    LineExchange lineExchange(*this);
    // Without the line nothing could be read; the handshake that fails next says why.
    if (!lineProblem().isEmpty()) return;
    focusReply();
    clearReply();
    link_.SendByte(protocol::kRelease);
    waitForReply(kReleaseAck, kReleaseWait);
}

void Connection::ConnectDevice() {
    Exchange exchange(*this);
    window_.img_ExitDark->show();
    DeviceBusy = -1;
    bool connected = false;
    {
        LineExchange lineExchange(*this);
        // Counting goes on from ConnectAttempt's current value up to kAttempts, stopping early on
        // a line problem; the counter is reset to 0 on both success and failure.
        while (ConnectAttempt != kAttempts && lineProblem().isEmpty()) {
            ++ConnectAttempt;
            focusReply();
            window_.setStatus(status::kAttempt + u' ' + QString::number(ConnectAttempt));
            link_.SendByte(protocol::kIdentify);
            // In bypass mode, the first attempt writes the expected word into the reply itself, so
            // the wait matches without an answer from the device.
            if (ConnectAttempt == 1 && BypassMode) {
                if (line_)
                    lineReply_.setText(kIdentificationWord);
                else
                    window_.Text1->setText(kIdentificationWord);
            }
            if (waitForReply(kIdentificationWord, kAttemptWait)) {
                connected = true;
                break;
            }
            clearReply();
        }
    }

    if (!connected) {
        ConnectAttempt = 0;
        // The device was not at fault: the user is told why the line could not be held.
        if (const QString problem = lineProblem(); !problem.isEmpty())
            desktop_.message(problem, Desktop::Icon::Warning);
        // In silent mode a failed handshake shows a critical message and asks the program to end.
        if (SilentMode) {
            desktop_.message(QStringLiteral("Pallix Connection Failed"), Desktop::Icon::Critical);
            desktop_.endProgram();
        }
        window_.setStatus(status::kFailed);
        window_.img_ExitDark->hide();
        return;  // DeviceBusy stays set until a later handshake succeeds
    }

    ConnectAttempt = 0;
    clearReply();
    window_.setStatus(status::kReady);
    window_.img_LixDark->hide();
    for (ImageControl* overlay : window_.img_PSDark) overlay->hide();
    window_.shp_Progress->setBackColor(colours::kPureGreen);
    window_.shp_Progress->setFillColor(colours::kPureGreen);
    desktop_.setWaitCursor(false);
    // The selection animation is started when no codeset is shown ("--").
    if (window_.lbl_CSelect->text() == u"--") window_.tmr_ProfSelAni.setEnabled(true);
    window_.img_ExitDark->hide();
    DeviceBusy = 0;
}

void Connection::Image19_Click() {
    // When the handshake has failed, the program is asked to end before any release is tried.
    if (window_.status() == status::kFailed) desktop_.endProgram();
    if (!userMayAct()) return;
    ReleaseDevice();
    desktop_.endProgram();
}

void Connection::img_LixDark_Click() {
    // Clicking here retries the handshake only after a failed one.
    if (window_.status() != status::kFailed) return;
    if (!userMayAct()) return;
    ConnectDevice();
}

}  // namespace pallix
