#pragma once

#include <cstdlib>

#include "platform/Desktop.h"

namespace pallix {

// A desktop that says nothing: no sound, no boxes. Where it stands in (benchmarks, the real-kernel
// step's encoder), the program never ends through it.
class SilentDesktop : public Desktop {
public:
    void beep() override {}
    void message(const QString&, Icon, const QString&) override {}
    void setWaitCursor(bool) override {}
    [[noreturn]] void endProgram() override { std::abort(); }
};

}  // namespace pallix
