#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/Desktop.h"

namespace pallix {
namespace {

// A message quotes names and paths taken from files and the command line: it is shown as the
// text it is, never as markup.
TEST(QtDesktopTest, MessagesArePlainText) {
    const QString text = QStringLiteral("The codeset <img src=/nonexistent/probe.png><b>X</b>");
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            format = box->textFormat();
            shown = box->text();
            box->accept();
            poll.stop();
        }
    });
    poll.start();
    QtDesktop desktop;
    desktop.message(text, Desktop::Icon::Warning, {});
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

}  // namespace
}  // namespace pallix
