// Draws the simulated control panel, programmed with a codeset file, into a PNG file:
//   pallix_panel_screenshot <codeset file> <picture file> [shifted]
// The picture of the README is made this way from config/A.pxz.
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTest>
#include <cstdio>

#include "link/Protocol.h"
#include "platform/QtEventPump.h"
#include "simulator/PanelWindow.h"
#include "simulator/SimulatedEncoder.h"
#include "state/CodesetFile.h"

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 3 && !(argc == 4 && qstrcmp(argv[3], "shifted") == 0)) {
        std::fputs("usage: pallix_panel_screenshot <codeset file> <picture file> [shifted]\n",
                   stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const auto parsed = pallix::codesetfile::parse(file.readAll());
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s is damaged at line %d\n", argv[1], parsed.damage.line);
        return 1;
    }

    pallix::QtEventPump pump;
    pallix::sim::SimulatedEncoder encoder(pump, nullptr);
    const auto send = [&encoder](int byte) {
        encoder.Out32(pallix::kDataPort, pallix::protocol::kSetTypematic);
        encoder.Out32(pallix::kDataPort, static_cast<std::uint16_t>(byte));
    };
    send(pallix::protocol::kIdentify);
    for (short code : parsed.contents->KeyPos) send(code);
    send(1);
    send(pallix::protocol::kRelease);

    pallix::sim::PanelWindow panel(encoder);
    panel.setShifted(argc == 4);
    panel.show();
    // Joystick 1 held up, as while trying the panel.
    QTest::mousePress(panel.joystick(0), Qt::LeftButton);
    if (!panel.grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    QTest::mouseRelease(panel.joystick(0), Qt::LeftButton);
    return 0;
}
