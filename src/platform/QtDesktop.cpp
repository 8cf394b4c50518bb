/*
 * Carries out QtDesktop's desktop actions through Qt: a beep, a modal plain-text message box, the
 * wait cursor and an immediate exit.
 */
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "Desktop.h"

namespace pallix {

void QtDesktop::beep() {
    QApplication::beep();
}

void QtDesktop::message(const QString& text, Icon icon, const QString& title) {
    QMessageBox box;
    box.setWindowTitle(title.isEmpty() ? kAppTitle : title);
    // Messages quote names and paths from files and the command line: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// Qt keeps override cursors on a stack. Going busy pushes one only when none is set. Going idle
// pops every one, including any pushed elsewhere.
void QtDesktop::setWaitCursor(bool busy) {
    if (busy) {
        if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
}

void QtDesktop::endProgram() {
    // _Exit runs no static destructors or atexit handlers, so the C streams are flushed by hand
    // first.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace pallix
