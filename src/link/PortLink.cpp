#include "PortLink.h"

#include <QWidget>

#include "Protocol.h"
#include "platform/WinVersion.h"

namespace pallix {

Form1::Form1(PortAccess& ports, EventPump& pump, QWidget& replyField)
    : tmr_lights(pump, 1ms), ports_(ports), replyField_(replyField) {}

bool Form1::PortBusy() {
    const std::uint16_t status = ports_.Inp32(kStatusPort);
    // Back to the main window's reply field, so that the device's typing lands there. Replies
    // read from the keyboard line need no focus, and no window asks a display server for it.
    if (!ports_.keyLine()) {
        QWidget* main = replyField_.window();
        if (main && !main->isActiveWindow()) main->activateWindow();
        if (!replyField_.hasFocus()) replyField_.setFocus();
    }
    return (status & 1) != 0;
}

PortLink::PortLink(PortAccess& ports, EventPump& pump, QWidget& replyField)
    : ports_(ports), pump_(pump), form1_(ports, pump, replyField) {
    form1_.tmr_lights.onTimer = [this] { tmr_lights_Timer(); };
}

void PortLink::SendByte(int value) {
    if (value < 0 || value > 255 || sending_) return;
    sending_ = true;
    if (WinVersion == kWinNT) {
        PortWriteDone = 0;
        PortByte = static_cast<short>(value);
        form1_.tmr_lights.setEnabled(true);
        if (!pump_.runUntil([this] { return PortWriteDone == -1; }, kWriteDoneBound))
            form1_.tmr_lights.setEnabled(false);  // never write a stale byte later
    } else {
        const auto notBusy = [this] { return !PortBusy9x(); };
        pump_.runUntil(notBusy, kStatusPollBound);
        ports_.PortOut(kDataPort, protocol::kSetTypematic);
        pump_.runUntil(notBusy, kStatusPollBound);
        ports_.PortOut(kDataPort, static_cast<std::uint8_t>(value));
    }
    sending_ = false;
}

bool PortLink::PortBusy9x() {
    return (ports_.PortIn(kStatusPort) & 1) != 0;
}

void PortLink::pollWhileBusy() {
    // A tight loop, as the host's keyboard driver reads the keyboard's answer within moments;
    // bounded so that a controller that never clears bit 0 cannot hang the program.
    const Micros start = pump_.now();
    while (form1_.PortBusy())
        if (pump_.now() - start > kStatusPollBound) break;
}

void PortLink::tmr_lights_Timer() {
    form1_.tmr_lights.setEnabled(false);
    ports_.Out32(kDataPort, protocol::kSetTypematic);
    pollWhileBusy();
    ports_.Out32(kDataPort, static_cast<std::uint16_t>(PortByte));
    pollWhileBusy();
    PortWriteDone = -1;
}

}  // namespace pallix
