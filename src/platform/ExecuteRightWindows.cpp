/*
 * On Windows, execute rights never mark a program; only names do.
 */
#include "ExecuteRight.h"

namespace pallix {

bool programsByRights(const QString&) {
    return false;
}

}  // namespace pallix
