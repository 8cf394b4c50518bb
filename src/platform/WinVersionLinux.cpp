/*
 * Always reports the NT family, whatever Linux system it runs on.
 */
#include "WinVersion.h"

namespace pallix {

std::optional<short> GetWinVersion() {
    return kWinNT;
}

}  // namespace pallix
