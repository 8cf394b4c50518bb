#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/Desktop.h"
#include "platform/EventPump.h"
#include "platform/PortAccess.h"
#include "state/Codeset.h"

class QTextStream;

namespace pallix::cli {

// The port access the program runs on (the keyboard controller through the port service, or the
// simulated encoder), made by the program's entry with the pump and the desktop it is handed.
using PortsFactory = std::function<std::unique_ptr<PortAccess>(EventPump&, Desktop&)>;

inline constexpr int kUploadFailed = 1;

// pallix-uploader --upload LETTER: what starting the window and clicking the upload image does,
// without a window and without a display. Start-up's handshake and release, then the upload of
// `codeset` (read from its lettered file, CurrentSet its letter) with the same passes and bound,
// default.pxz written on success, and the final handshake and release. The mode byte is the one
// that the window's key-set switches would send (the settings file in `programDir`). The replies
// are read from the keyboard line, since no window can take them.
//
// Returns 0 when the encoder confirmed the upload, kUploadFailed otherwise; every problem, and
// at the end the codeset that the encoder now holds, is said through `desktop`. With `progress`
// (a terminal), the upload's state is shown there on one line, rewritten in place and ended
// before anything else is said.
int uploadCodeset(const Codeset& codeset, const QString& programDir, PortAccess& ports,
                  EventPump& pump, Desktop& desktop, QTextStream* progress);

}  // namespace pallix::cli
