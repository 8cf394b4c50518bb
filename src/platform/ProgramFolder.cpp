#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace pallix {

ProgramLayout runningProgramFolder() {
    return chooseProgramFolder(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

}  // namespace pallix
