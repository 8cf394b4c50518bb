#pragma once

#include <cstdlib>

#include "platform/Desktop.h"

namespace pallix {

// A desktop for benchmarks: no sound, no boxes; the program never ends while it is measured.
class SilentDesktop : public Desktop {
public:
    void beep() override {}
    void message(const QString&, Icon, const QString&) override {}
    void setWaitCursor(bool) override {}
    [[noreturn]] void endProgram() override { std::abort(); }
};

}  // namespace pallix
