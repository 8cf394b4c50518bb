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
    // The largest pixel ratio drawn: the pictures are drawn at every ratio from 1 to this one.
    int ratios;
};

// One line per window that has pictures, and one for the desktop's icons. The windows' pictures
// are drawn at 1 and 2; the desktop's icons come in sizes of their own.
constexpr ArtSet kArtSets[] = {
    {"face", pallix::art::drawFaceArt, 2},
    {"editor", pallix::art::drawEditorArt, 2},
    {"chooser", pallix::art::drawChooserArt, 2},
    {"icons", pallix::art::drawDesktopIcons, 1},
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
        for (int ratio = 1; ratio <= set.ratios; ++ratio) {
            pallix::art::ArtWriter writer(output.filePath(window), ratio);
            set.draw(writer);
            for (const QString& error : writer.errors()) {
                complain(error);
                failed = true;
            }
            for (const QString& name : writer.written()) written.insert(window + u'/' + name);
        }
    }
    // In order of their names, so that a picture's sizes are named together.
    auto sorted = [](const QSet<QString>& names) {
        QStringList list = names.values();
        list.sort();
        return list;
    };
    for (const QString& name : sorted(expected - written)) {
        complain(QStringLiteral("the build lists %1, which no drawing writes").arg(name));
        failed = true;
    }
    for (const QString& name : sorted(written - expected)) {
        complain(
            QStringLiteral("%1 is drawn but not listed in resources/CMakeLists.txt").arg(name));
        failed = true;
    }
    return failed ? 1 : 0;
}
