#include <QDir>
#include <QGuiApplication>
#include <QSet>
#include <cstdio>

#include "Artwork.h"

// pallix-artwork <output folder> <window>/<file>...
//
// Draws every window's pictures into <output folder>/<window>/ and checks that it wrote exactly
// the files that the build lists, so that the build and the drawings cannot drift apart.
namespace {

struct ArtSet {
    const char* window;
    void (*draw)(pallix::art::ArtWriter&);
};

// One line per window that has pictures, and one for the desktop's icons.
constexpr ArtSet kArtSets[] = {
    {"face", pallix::art::drawFaceArt},
    {"editor", pallix::art::drawEditorArt},
    {"chooser", pallix::art::drawChooserArt},
    {"icons", pallix::art::drawDesktopIcons},
};

void complain(const QString& text) {
    std::fprintf(stderr, "pallix-artwork: %s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        complain(QStringLiteral("usage: pallix-artwork <output folder> <window>/<file>..."));
        return 2;
    }
    const QDir output(arguments.at(1));
    const QSet<QString> expected(arguments.begin() + 2, arguments.end());

    QSet<QString> written;
    bool failed = false;
    for (const ArtSet& set : kArtSets) {
        const QString window = QString::fromLatin1(set.window);
        pallix::art::ArtWriter writer(output.filePath(window));
        set.draw(writer);
        for (const QString& error : writer.errors()) {
            complain(error);
            failed = true;
        }
        for (const QString& name : writer.written()) written.insert(window + u'/' + name);
    }
    for (const QString& name : expected - written) {
        complain(QStringLiteral("the build lists %1, which no drawing writes").arg(name));
        failed = true;
    }
    for (const QString& name : written - expected) {
        complain(
            QStringLiteral("%1 is drawn but not listed in resources/CMakeLists.txt").arg(name));
        failed = true;
    }
    return failed ? 1 : 0;
}
