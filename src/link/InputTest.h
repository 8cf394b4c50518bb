#pragma once

#include <QString>
#include <vector>

class QKeyEvent;

namespace pallix {

class Connection;
class Pallix;

// The input test display: while a key is held, its name in large type across the main window;
// "Multiple" while two or more are held. Driven by the key events of the reply field Text1,
// through which the device types the key of each panel input; inactive while DeviceBusy is set.
class InputTest {
public:
    InputTest(Pallix& window, const Connection& connection);

    // The keys held, from index 2 on; entries 0 and 1 are placeholders (0, never a key code).
    std::vector<short> HeldKeys;
    QString KeyName;  // the name shown for the last key-down

    // Start-up: the key list with its two placeholders.
    void SizeKeyList();

    // The design's key handlers of Text1: a Windows virtual-key code and, for key-down, the
    // modifier state (1 Shift, 2 Control, 4 Alt).
    void Text1_KeyDown(short keyCode, short shift);
    void Text1_KeyUp(short keyCode, short shift);

    // Text1's key events as Qt reports them. Auto-repeat releases are dropped: the design's
    // auto-repeat is a run of key-downs only. Keys without a virtual-key code are ignored.
    void keyPressed(const QKeyEvent& event);
    void keyReleased(const QKeyEvent& event);

    // The name of a key code, before the modifier override.
    static QString nameOfKey(int keyCode);

private:
    void show();
    void hide();

    Pallix& window_;
    const Connection& connection_;
};

}  // namespace pallix
