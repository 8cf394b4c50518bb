#pragma once

#include <QString>
#include <QStringList>

namespace pallix::test {

// The files that an install puts under its prefix, relative to it, sorted. (Under the prefix /usr
// the systemd units go to /lib/systemd/system instead, where Debian's systemd keeps them.)
QStringList expectedInstalledFiles();

// The files under `folder`, relative to it, sorted; links are listed, not followed.
QStringList filesUnder(const QString& folder);

// Runs a program to its end (at most two minutes); its exit code, or -1 when it did not run or
// end. Its standard output and error go to `output`.
int runProgram(const QString& program, const QStringList& arguments, QString* output = nullptr);

}  // namespace pallix::test
