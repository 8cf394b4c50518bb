#pragma once

#include <QString>

namespace pallix {

// The maker's web site, which the main window's web button opens. The face shows its host name.
inline const QString kWebAddress = QStringLiteral("http://www.pallix.example/");

}  // namespace pallix
