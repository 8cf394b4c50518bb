// The windows on a screen with two pixels to a design pixel (QT_SCALE_FACTOR=2, set by the build
// for this test): every picture is shown from its drawing at twice the density, and the windows
// keep their sizes and places in design pixels.

#include <QApplication>
#include <QImage>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EditorFixture.h"
#include "face/FaceLayout.h"
#include "face/Pallix.h"

namespace pallix::test {
namespace {

QImage argb(const QImage& image) {
    QImage converted = image.convertToFormat(QImage::Format_ARGB32);
    converted.setDevicePixelRatio(1);
    return converted;
}

// A drawing of the resources as its file holds it, one pixel to a pixel.
QImage drawingFile(const QString& path) {
    return argb(QImage(path));
}

class PicturesAt2x : public EditorFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "this test runs with QT_SCALE_FACTOR=2";
        EditorFixture::SetUp();
        main = std::make_unique<Pallix>(pump);
        main->show();
        open();
        chooser = std::make_unique<frmDialog>(codeset, launch, winVersion, desktop, dir.path());
        chooser->show();
    }
    void TearDown() override {
        chooser.reset();
        main.reset();
        EditorFixture::TearDown();
    }

    std::unique_ptr<Pallix> main;
    std::unique_ptr<frmDialog> chooser;
};

struct Shown {
    std::string what;
    QWidget* widget;
    std::function<QPixmap()> picture;  // what the widget shows
    QString twiceFile;                 // the drawing at twice the density
    QSize designSize;                  // the widget's size in design pixels
};

TEST_F(PicturesAt2x, EveryWindowShowsItsPicturesDrawnAtTwiceTheDensity) {
    using namespace layout;
    Pallix& w = *main;
    auto control = [](ImageControl* image) { return [image] { return image->picture(); }; };
    const std::vector<Shown> cases{
        {"main window's face", &w, [&w] { return w.face(); }, ":/face/face@2x.jpg", {640, 450}},
        {"logo's cover", w.img_LixDark, control(w.img_LixDark), ":/face/img_LixDark@2x.jpg",
         kLixDark.size()},
        {"letter A's cover", w.img_PSDark[0], control(w.img_PSDark[0]), ":/face/img_PSDark0@2x.bmp",
         kLetterPlaces[0].overlay.size()},
        {"letter O's cover", w.img_PSDark[14], control(w.img_PSDark[14]),
         ":/face/img_PSDark14@2x.bmp", kLetterPlaces[14].overlay.size()},
        {"exit cover", w.img_ExitDark, control(w.img_ExitDark), ":/face/img_ExitDark@2x.bmp",
         kExitDark.size()},
        {"logo's lamp", w.Image18, control(w.Image18), ":/face/Image18@2x.jpg", kBlinkLamp.size()},
        {"balloon", w.img_balloon, control(w.img_balloon), ":/face/img_balloon@2x.bmp",
         kBalloon.size()},
        {"input test background", w.img_TestBG, control(w.img_TestBG), ":/face/img_TestBG@2x.jpg",
         kTestBgDesign.size()},
        {"editor's board",
         form.get(),
         [this] { return form->board(); },
         ":/editor/frm_Assign@2x.jpg",
         {640, 450}},
        {"chooser's background",
         chooser.get(),
         [this] { return chooser->background(); },
         ":/chooser/frmDialog@2x.jpg",
         {438, 361}},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.widget->size(), c.designSize);
        const QPixmap shown = c.picture();
        EXPECT_EQ(shown.devicePixelRatio(), 2.0);
        EXPECT_EQ(shown.size(), c.designSize * 2);
        EXPECT_EQ(argb(shown.toImage()), drawingFile(c.twiceFile));
    }
}

// What reaches the screen: wherever no control lies over a window, its grab at twice the density
// is the drawing pixel for pixel, not the design-size picture stretched.
TEST_F(PicturesAt2x, WindowsPaintTheirDrawingsPixelForPixel) {
    struct Window {
        std::string what;
        QWidget* window;
        QString twiceFile;
    };
    for (const Window& c : {Window{"main window", main.get(), ":/face/face@2x.jpg"},
                            Window{"editor", form.get(), ":/editor/frm_Assign@2x.jpg"},
                            Window{"chooser", chooser.get(), ":/chooser/frmDialog@2x.jpg"}}) {
        SCOPED_TRACE(c.what);
        const QImage grabbed = argb(c.window->grab().toImage());
        const QImage drawing = drawingFile(c.twiceFile);
        ASSERT_EQ(grabbed.size(), drawing.size());
        const QRegion covered = c.window->childrenRegion();
        int compared = 0;
        int differing = 0;
        for (int y = 0; y < drawing.height(); ++y) {
            for (int x = 0; x < drawing.width(); ++x) {
                if (covered.contains(QPoint(x / 2, y / 2))) continue;
                ++compared;
                if (grabbed.pixel(x, y) != drawing.pixel(x, y)) ++differing;
            }
        }
        EXPECT_GT(compared, drawing.width() * drawing.height() / 20);
        EXPECT_EQ(differing, 0);
    }
    // A control's picture too.
    for (ImageControl* image : {main->img_LixDark, main->img_PSDark[7], main->img_EditDark}) {
        SCOPED_TRACE(image->objectName().toStdString());
        EXPECT_EQ(argb(image->grab().toImage()), argb(image->picture().toImage()));
    }
}

TEST_F(PicturesAt2x, TheWindowIconHoldsItsDrawingAtTwiceTheDensity) {
    const QList<QSize> sizes = main->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(64, 64)));
}

// Screens between the two densities take the drawing with more pixels, which the painter scales
// down; above them, the finest drawing there is.
TEST(ArtPictureRatio, EachScreenIsShownTheNextDrawingUp) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "this test runs with QT_SCALE_FACTOR=2";
    const ArtPicture exit(QStringLiteral(":/face/img_ExitDark.bmp"));
    ASSERT_EQ(exit.size(), QSize(121, 51));
    struct Case {
        qreal screen;
        qreal drawing;
        QString file;
    };
    for (const Case& c :
         {Case{1, 1, ":/face/img_ExitDark.bmp"}, Case{1.25, 2, ":/face/img_ExitDark@2x.bmp"},
          Case{1.5, 2, ":/face/img_ExitDark@2x.bmp"}, Case{2, 2, ":/face/img_ExitDark@2x.bmp"},
          Case{3, 2, ":/face/img_ExitDark@2x.bmp"}}) {
        SCOPED_TRACE(c.screen);
        const QPixmap shown = exit.forRatio(c.screen);
        EXPECT_EQ(shown.devicePixelRatio(), c.drawing);
        EXPECT_EQ(argb(shown.toImage()), drawingFile(c.file));
    }
}

TEST(ArtPictureRatio, AMissingPictureIsNullAndAPlainOneKeepsItsSize) {
    EXPECT_TRUE(ArtPicture(QStringLiteral(":/face/no-such-picture.bmp")).isNull());
    QPixmap patch(30, 20);
    patch.fill(Qt::black);
    const ArtPicture plain(patch);
    EXPECT_EQ(plain.size(), QSize(30, 20));
    const QPixmap shown = plain.forRatio(2);
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(30, 20));
}

// The pixels of a drawing at twice the density within a ring around the emblem's rim (radius 86
// around (167.5, 112) in design pixels) whose brightness changes steeply to the next pixel right
// or below: the edges that a drawing at this density has and a stretched one blurs.
int steepPixelsAtTheRim(const QImage& image) {
    const QPointF centre(167.5, 112);
    auto grey = [&](int x, int y) { return qGray(image.pixel(x, y)); };
    int count = 0;
    for (int y = 0; y + 1 < image.height(); ++y) {
        for (int x = 0; x + 1 < image.width(); ++x) {
            const double distance =
                std::hypot((x + 0.5) / 2 - centre.x(), (y + 0.5) / 2 - centre.y());
            if (distance < 74 || distance > 92) continue;
            const int dx = grey(x + 1, y) - grey(x, y);
            const int dy = grey(x, y + 1) - grey(x, y);
            if (dx * dx + dy * dy > 64 * 64) ++count;
        }
    }
    return count;
}

// The drawing at twice the density is drawn, not stretched: at the emblem's rim it has several
// times the steep edges of the design-size face stretched to the same size.
TEST(PictureDetail, TheTwiceDrawingHasSharperEdgesThanTheStretchedFace) {
    const QImage once = drawingFile(QStringLiteral(":/face/face.jpg"));
    const QImage twice = drawingFile(QStringLiteral(":/face/face@2x.jpg"));
    ASSERT_EQ(twice.size(), once.size() * 2);
    const QImage stretched =
        once.scaled(twice.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int drawn = steepPixelsAtTheRim(twice);
    const int fromDesign = steepPixelsAtTheRim(stretched);
    EXPECT_GT(drawn, 3 * fromDesign) << drawn << " against " << fromDesign;
}

}  // namespace
}  // namespace pallix::test
