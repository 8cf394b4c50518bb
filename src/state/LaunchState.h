#pragma once

#include <QString>

namespace pallix {

// The launcher's program-wide state: whether the next completed upload starts the codeset's
// application, and the folder part of the launch target. (`LaunchTarget` itself belongs to the
// current codeset.)
struct LaunchState {
    short LaunchAfterUpload = -1;  // -1: the next upload that completes runs StartLaunchTarget
    QString LaunchDir;             // the target's folder, up to and including its last separator
};

}  // namespace pallix
