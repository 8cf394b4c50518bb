#include "ProgramFolder.h"

namespace pallix {

// On Windows the program is always portable: its folder is the executable's own.
ProgramLayout chooseProgramFolder(const QString& executableDir, const QString&) {
    return {executableDir, false, {}};
}

}  // namespace pallix
