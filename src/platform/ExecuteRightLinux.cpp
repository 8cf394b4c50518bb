/*
 * Works out on Linux whether the folder's mounted file system keeps execute rights.
 */
#include <QStorageInfo>

#include "ExecuteRight.h"

namespace pallix {

bool programsByRights(const QString& folder) {
    const QStorageInfo volume(folder);
    return volume.isValid() && keepsExecuteRight(volume.fileSystemType());
}

}  // namespace pallix
