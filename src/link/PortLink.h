#pragma once

#include "platform/EventPump.h"
#include "platform/PortAccess.h"

class QWidget;

namespace pallix {

// The auxiliary form: an invisible object holding the timer that performs the port write on the
// NT family, and the status poll of that path. It is no window: a display server that gives every
// new window the keyboard focus would otherwise send the device's typed replies to it, and one
// that does not would leave them in whatever window had the focus before.
class Form1 {
public:
    Form1(PortAccess& ports, EventPump& pump, QWidget& replyField);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    DesignTimer tmr_lights;  // 1 ms, disabled at design

    // Reads the controller's status, gives the focus back to the reply field where the replies
    // are typed into it, and tells whether status bit 0 (output buffer full) is set.
    bool PortBusy();

private:
    PortAccess& ports_;
    QWidget& replyField_;
};

// The byte-send primitive and its two paths, chosen by the Windows family.
class PortLink {
public:
    // A status poll gives up after this long; the byte then counts as sent.
    static constexpr Micros kStatusPollBound = 30ms;
    // The NT path's completion wait gives up after this long.
    static constexpr Micros kWriteDoneBound = 1s;

    PortLink(PortAccess& ports, EventPump& pump, QWidget& replyField);

    short WinVersion = 0;     // 2000 NT family, 98 Windows 9x, 0 neither (the 9x path)
    short PortByte = 0;       // the data byte handed to the NT path's timer event
    short PortWriteDone = 0;  // -1 once the NT path's timer event has written both bytes

    // Sends one byte to the device: 0xF3, then the value. Values outside 0..255 never reach a
    // port. Only one transmission runs at a time; a nested call while one waits does nothing.
    void SendByte(int value);

    // 9x path: whether status bit 0 is set.
    bool PortBusy9x();

    Form1& form1() { return form1_; }

private:
    void tmr_lights_Timer();
    void pollWhileBusy();

    PortAccess& ports_;
    EventPump& pump_;
    Form1 form1_;
    bool sending_ = false;
};

}  // namespace pallix
