/*
 * Turns the helper's answer code about the keyboard line into the message the user sees. A table
 * pairs each known code with one of two openings (the line could not be taken, or the exchange was
 * ended), the reason and the remedy, and the first entry whose code matches fills the opening. A
 * code outside the table gets a message about a write refused outside an exchange, with the
 * reinstall remedy.
 */
#include "KeyLine.h"

#include <QString>
#include <array>

#include "porthelper/PortWire.h"

namespace pallix {

namespace {

using namespace portwire;

QString lineExchangeText(std::uint8_t reason) {
    const QString notTaken = QStringLiteral(
        "The uploader could not take the keyboard line for its exchange with the encoder: %1.\n\n"
        "%2");
    const QString ended = QStringLiteral(
        "The port service ended the uploader's exchange with the encoder and gave the keyboard "
        "back: %1.\n\n%2");
    const QString reinstall = QStringLiteral(
        "Try again. If this happens again, install the package pallix-uploader "
        "again.");
    // opening refers to one of the two local strings above, which outlive the table.
    struct Reason {
        std::uint8_t answer;
        const QString& opening;
        QString why;
        QString remedy;
    };
    // The idle and length bounds are shown in whole seconds by integer division: 2500 ms would
    // read 2 s.
    const std::array<Reason, 9> reasons{{
        {kKeyHeldDown, notTaken, QStringLiteral("a key is held down on the keyboard or the panel"),
         QStringLiteral("Let go of every key, button and joystick, then try again.")},
        {kLineTaken, notTaken,
         QStringLiteral("another program holds the keyboard (a key remapper, for example)"),
         QStringLiteral("Close that program, or have it let go of the keyboard, then try again.")},
        {kLineGone, notTaken,
         QStringLiteral("the keyboard line's input device can no longer be read"),
         QStringLiteral("Check that the encoder, with the keyboard behind it, is plugged into the "
                        "PS/2 keyboard port, then start the uploader again.")},
        {kNotAuthorized, notTaken,
         QStringLiteral("the port service does not let this account drive the encoder from where "
                        "it runs now (polkit decides, and lets only the user of the machine's "
                        "active local session drive it)"),
         QStringLiteral("Upload from the session that is active at the machine's own screen and "
                        "keyboard, not over SSH and not from a session in the background. An "
                        "administrator can let other accounts drive the encoder with a polkit "
                        "rule for the action org.pallix.uploader.drive-encoder. Root always "
                        "may.")},
        {kSpent, notTaken,
         QStringLiteral("the port service takes no more exchanges on this connection (one of its "
                        "bounds ended an earlier one)"),
         QStringLiteral("Start the uploader again, then try again.")},
        {kEndedIdle, ended,
         QStringLiteral("the uploader wrote nothing to the encoder for %1 s (it was stopped, or "
                        "did not get to run)")
             .arg(kIdleBoundMs / 1000),
         QStringLiteral("Try again, and let the uploader run until it has finished.")},
        {kEndedCap, ended,
         QStringLiteral("the exchange had run for %1 s, longer than any of the uploader's may")
             .arg(kExchangeCapMs / 1000),
         QStringLiteral("Close other busy programs, then try again.")},
        {kSessionEnded, ended,
         QStringLiteral("this session is no longer the active one at the machine (another "
                        "session or console was switched to, or this one ended)"),
         QStringLiteral("Return to this session and upload again.")},
        {kRefusedByte, ended,
         QStringLiteral("it refused a byte that the uploader does not send to the encoder"),
         reinstall},
    }};
    for (const Reason& r : reasons)
        if (r.answer == reason) return r.opening.arg(r.why, r.remedy);
    // Every code without an entry ends here.
    return QStringLiteral(
               "The port service refused a write to the keyboard line outside an exchange with "
               "the encoder.\n\n") +
           reinstall;
}

}  // namespace

std::string lineExchangeMessage(std::uint8_t reason) {
    // The QString text goes out as UTF-8.
    return lineExchangeText(reason).toStdString();
}

}  // namespace pallix
