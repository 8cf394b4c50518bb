#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pallix::porthelper {

// What the helper takes from the kernel's input device of the keyboard line: the device of the
// keyboard controller's first port, on which the encoder's typed replies arrive as key events.
// The real evdev device and the tests' recording stand-in are chosen by the build, one source file
// each.
class LineDevice {
public:
    virtual ~LineDevice() = default;
    // Opens the device for reading; 0 on success, else an errno value (ENODEV: the system has no
    // such device). `where` gets the device file's path, or what was looked at.
    virtual int open(std::string& where) = 0;
    // The open device's descriptor, which reads as struct input_event records; -1 when not open.
    virtual int descriptor() const = 0;
    // Takes the device exclusively (true) or lets it go (false), as EVIOCGRAB does; 0 on success,
    // else an errno value.
    virtual int grab(bool exclusive) = 0;
    // Whether any key of the device is down, as EVIOCGKEY tells, which also drops the key events
    // waiting to be read; nothing when it cannot be told.
    virtual std::optional<bool> keyDown() = 0;
};

std::unique_ptr<LineDevice> makeLineDevice();

}  // namespace pallix::porthelper
