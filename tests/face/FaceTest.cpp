/*
 * Checks the main window as built before start-up: how clicks pass through overlays, the stacking
 * order, geometry, visibility, fonts, cursors and timers, and the formats of the picture
 * resources. FaceTest starts the app through AppFixture and connects every ImageControl's
 * mouseDown to a list. clickAt() can then report which control a click on the window reached,
 * since the windowing layer picks the receiver by position. Pixel tests compare a grab of the
 * window with face.jpg and each overlay's picture by luminance. FacePictures reads file headers
 * byte by byte, and RenderedFaceTest repeats the pixel checks in the design state and after
 * Form_Activate, once the status is Ready.
 */
#include <QFile>
#include <QImageReader>
#include <QTest>
#include <vector>

#include "AppFixture.h"

namespace pallix::test {
namespace {

// The main window as the program builds it, before start-up: the design state.
class FaceTest : public AppFixture {
protected:
    void SetUp() override {
        start();
        // Connected once, before the test body, so pressed records every mouse-down for the whole
        // test; clickAt clears it before each click.
        for (ImageControl* control : window().findChildren<ImageControl*>()) {
            QObject::connect(control, &ImageControl::mouseDown,
                             [this, control] { pressed.push_back(control); });
        }
    }

    Pallix& window() { return app->window; }

    // A click at a point of the client area, delivered as the windowing system delivers it: to
    // the frontmost control there that takes the mouse.
    void clickAt(QPoint point) {
        pressed.clear();
        // Sent to the window handle, not to a widget, so Qt chooses the receiver by hit-testing as
        // a real click would.
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
    }

    QImage rendered() { return window().grab().toImage(); }

    std::vector<QWidget*> pressed;
};

// The client rectangle, used to show that some controls lie wholly outside it.
QRect client() {
    return {0, 0, 640, 450};
}

int luminance(QRgb pixel) {
    // Integer luma with the ITU-R BT.601 weights scaled by 1000; the weights sum to 1000, so white
    // gives 255 and black 0.
    return (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000;
}

TEST_F(FaceTest, ClicksOnCoveredButtonsReachTheirOverlaysAndDoNothing) {
    struct Covered {
        std::string name;
        ImageControl* hotspot;
        ImageControl* overlay;
    };
    std::vector<Covered> cases;
    for (std::size_t i = 0; i < Pallix::kLetters; ++i)
        cases.push_back({"letter " + std::string(1, static_cast<char>('A' + i)), window().imgPS[i],
                         window().img_PSDark[i]});
    cases.push_back({"Edit", window().Image2, window().img_EditDark});
    cases.push_back({"Upload", window().Image1, window().img_UploadDark});
    cases.push_back({"Launch", window().imgLaunch, window().img_LaunchDark});
    cases.push_back({"Exit", window().Image19, window().img_ExitDark});

    for (const Covered& c : cases) {
        SCOPED_TRACE(c.name);
        // The overlay covers the hotspot, corners included.
        const QRect covered = c.overlay->geometry() & c.hotspot->geometry();
        // The centre and two opposite corners: covered corners show that the overlay reaches the
        // hotspot's edges.
        for (QPoint point : {covered.center(), covered.topLeft(), covered.bottomRight()}) {
            clickAt(point);
            // Only the overlay gets the press; the hotspot behind it gets nothing.
            EXPECT_EQ(pressed, std::vector<QWidget*>{c.overlay});
        }
        if (c.hotspot != window().Image19)
            EXPECT_EQ(covered, c.hotspot->geometry());
        else  // as designed, the exit hotspot's last column lies right of its overlay
            EXPECT_EQ(covered, c.hotspot->geometry().adjusted(0, 0, -1, 0));
        EXPECT_TRUE(c.overlay->isVisible());
    }
    // Nothing reacted: no beep, no end, no message, the status is still Connecting, and nothing
    // went to the encoder.
    EXPECT_EQ(desktop.beeps, 0);
    EXPECT_EQ(desktop.ends, 0);
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(window().status(), status::kConnecting);
    EXPECT_EQ(window().lbl_CSelect->text(), "--");
    EXPECT_TRUE(encoder->received().empty());
}

TEST_F(FaceTest, DefaultSetAndStealthSwitchesTakeClicksThroughTheirOverlays) {
    const std::pair<ImageControl*, ImageControl*> cases[] = {
        {window().img_DefSet_SEL, window().img_DefSetDark},
        {window().img_Stealth, window().img_StealthDark},
    };
    for (const auto& [hotspot, overlay] : cases) {
        SCOPED_TRACE(hotspot->objectName().toStdString());
        ASSERT_TRUE(overlay->isVisible());
        // topLeft + (1, 1) stays inside the overlay near its corner; here the hotspot gets the
        // press, as it lies in front of its overlay.
        for (QPoint point :
             {overlay->geometry().center(), overlay->geometry().topLeft() + QPoint(1, 1)}) {
            clickAt(point);
            EXPECT_EQ(pressed, std::vector<QWidget*>{hotspot});
        }
    }
}

TEST_F(FaceTest, TheReplyFieldHoldsTheFocusUnseen) {
    QLineEdit* field = window().Text1;
    // x 750 lies right of the 640-wide client area, so the field holds the focus without being
    // seen.
    EXPECT_EQ(field->geometry(), QRect(750, 336, 123, 18));
    EXPECT_FALSE(client().intersects(field->geometry()));
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->visibleRegion().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(window().focusProxy(), field);
    EXPECT_EQ(field->text(), "F12");
    // Clicks anywhere on the face leave the focus with it.
    clickAt({400, 300});
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(FaceTest, TheTestBackgroundStartsOutsideTheClientArea) {
    // It starts at (461, 474), beyond both the right and bottom edges of the client area.
    EXPECT_EQ(window().img_TestBG->geometry(), QRect(461, 474, 640, 450));
    EXPECT_FALSE(client().intersects(window().img_TestBG->geometry()));
    EXPECT_TRUE(window().img_TestBG->isHidden());
}

TEST_F(FaceTest, ControlsLieFrontToBackAsDesigned) {
    Pallix& w = window();
    using Layer = std::vector<QWidget*>;
    const Layer psDark(w.img_PSDark.begin(), w.img_PSDark.end());
    const Layer ps(w.imgPS.begin(), w.imgPS.end());
    // Front to back; the members of a control array share a layer.
    const std::vector<Layer> layers{{w.Text1},
                                    {w.img_Stealth},
                                    {w.img_VEEPROM_SEL},
                                    {w.img_DefSet_SEL},
                                    {w.lbl_Test},
                                    {w.lbl_Shadow},
                                    {w.img_TestBG},
                                    {w.lbl_LixBin},
                                    {w.Line2},
                                    {w.Line1},
                                    {w.img_LixDark},
                                    {w.img_balloon},
                                    {w.img_ExitDark},
                                    {w.shp_DefSet},
                                    {w.shp_VEEPROM},
                                    {w.img_DefSetDark},
                                    psDark,
                                    ps,
                                    {w.Image20},
                                    {w.img_CustMode},
                                    {w.img_PXMode},
                                    {w.shp_PX},
                                    {w.shp_Cust},
                                    {w.Image19},
                                    {w.Image18},
                                    {w.lbl_CSelect},
                                    {w.shp_Progress},
                                    {w.Label1},
                                    {w.img_LaunchDark},
                                    {w.img_UploadDark},
                                    {w.img_EditDark},
                                    {w.imgLaunch},
                                    {w.Image2},
                                    {w.Image1},
                                    {w.img_ProfSelDark},
                                    {w.lbl_DefSet},
                                    {w.img_StealthDark},
                                    {w.shp_Stealth}};

    // Siblings are painted and hit in the order of the parent's children: later is in front.
    const QObjectList& stack = w.children();
    // Each control of a layer must lie in front of each control of the next layer; checking
    // neighbouring layers is enough because the order is transitive.
    for (std::size_t i = 1; i < layers.size(); ++i) {
        for (QWidget* front : layers[i - 1]) {
            for (QWidget* back : layers[i]) {
                SCOPED_TRACE(front->objectName().toStdString() + " before " +
                             back->objectName().toStdString());
                EXPECT_EQ(front->parentWidget(), &w);
                // A later index in children() is painted later and so lies in front.
                EXPECT_GT(stack.indexOf(front), stack.indexOf(back));
            }
        }
    }
}

TEST_F(FaceTest, ControlsHaveTheirDesignPlacesAndVisibility) {
    Pallix& w = window();
    struct Place {
        QWidget* control;
        QRect geometry;
        bool shown;
    };
    std::vector<Place> places{
        {w.img_Stealth, {330, 368, 134, 20}, true},
        {w.img_VEEPROM_SEL, {331, 390, 134, 20}, true},
        {w.img_DefSet_SEL, {331, 414, 135, 20}, true},
        {w.lbl_Test, {0, 83, 637, 268}, false},
        {w.lbl_Shadow, {-18, 92, 643, 268}, false},
        {w.lbl_LixBin, {221, 69, 59, 18}, true},
        {w.img_LixDark, {45, 20, 245, 269}, true},
        {w.img_balloon, {208, 50, 83, 59}, false},
        {w.img_ExitDark, {504, 388, 121, 51}, true},
        {w.shp_DefSet, {449, 417, 12, 12}, true},
        {w.shp_VEEPROM, {449, 395, 12, 12}, true},
        {w.img_DefSetDark, {331, 414, 103, 20}, true},
        {w.Image20, {76, 314, 167, 21}, true},
        {w.img_CustMode, {488, 345, 107, 22}, true},
        {w.img_PXMode, {488, 321, 107, 22}, true},
        {w.shp_PX, {493, 327, 12, 12}, true},
        {w.shp_Cust, {493, 349, 12, 12}, true},
        {w.Image19, {508, 396, 118, 42}, true},
        {w.Image18, {153, 90, 42, 40}, false},
        {w.lbl_CSelect, {522, 238, 67, 63}, true},
        {w.shp_Progress, {32, 422, 257, 9}, true},
        {w.Label1, {30, 375, 261, 25}, true},
        {w.img_LaunchDark, {369, 280, 128, 32}, true},
        {w.img_UploadDark, {369, 248, 128, 32}, true},
        {w.img_EditDark, {370, 219, 128, 31}, true},
        {w.imgLaunch, {372, 284, 124, 25}, true},
        {w.Image2, {371, 221, 126, 25}, true},
        {w.Image1, {369, 252, 128, 23}, true},
        {w.img_ProfSelDark, {352, 25, 241, 34}, true},
        {w.lbl_DefSet, {466, 416, 17, 17}, false},
        {w.img_StealthDark, {331, 368, 65, 20}, true},
        {w.shp_Stealth, {449, 372, 12, 12}, true},
    };
    // Top-left corners of the 15 letter hotspots, each 43 x 43; overlays vary in size, so they get
    // full rectangles.
    const QPoint letters[] = {{354, 60},  {400, 62},  {448, 60},  {498, 60},  {548, 60},
                              {354, 110}, {402, 112}, {448, 110}, {498, 110}, {548, 110},
                              {352, 158}, {400, 158}, {448, 160}, {498, 160}, {548, 160}};
    const QRect overlays[] = {{352, 60, 48, 47},  {400, 60, 48, 47},  {448, 60, 49, 47},
                              {497, 60, 49, 47},  {546, 60, 50, 47},  {352, 107, 48, 49},
                              {400, 107, 48, 49}, {448, 107, 49, 49}, {497, 107, 49, 49},
                              {546, 107, 49, 49}, {352, 156, 48, 50}, {400, 156, 48, 50},
                              {448, 156, 49, 50}, {497, 156, 49, 50}, {546, 156, 49, 50}};
    for (std::size_t i = 0; i < Pallix::kLetters; ++i) {
        places.push_back({w.imgPS[i], QRect(letters[i], QSize(43, 43)), true});
        places.push_back({w.img_PSDark[i], overlays[i], true});
    }
    for (const Place& place : places) {
        SCOPED_TRACE(place.control->objectName().toStdString() + " at " +
                     std::to_string(place.geometry.x()) + "," + std::to_string(place.geometry.y()));
        EXPECT_EQ(place.control->geometry(), place.geometry);
        // isHidden() reads the control's own flag, so it works before the window is shown.
        EXPECT_EQ(!place.control->isHidden(), place.shown);
    }
    EXPECT_TRUE(w.Line1->isHidden());
    EXPECT_TRUE(w.Line2->isHidden());
    // Both lines are hidden but keep their end points.
    EXPECT_EQ(w.Line1->from(), QPointF(188, 82));
    EXPECT_EQ(w.Line1->to(), QPointF(32, 424));
    EXPECT_EQ(w.Line2->from(), QPointF(169, 74));
    EXPECT_EQ(w.Line2->to(), QPointF(32, 422));
}

TEST_F(FaceTest, TheWindowHasItsTitleSizeIconTimersAndTexts) {
    Pallix& w = window();
    EXPECT_EQ(w.windowTitle(), "Pallix Uploader 3.0");
    EXPECT_EQ(w.minimumSize(), QSize(640, 450));
    EXPECT_EQ(w.maximumSize(), QSize(640, 450));
    EXPECT_TRUE(w.windowIcon().availableSizes().contains(QSize(32, 32)));
    QImageReader icon(QStringLiteral(":/face/icon.ico"));
    EXPECT_EQ(icon.imageCount(), 1);
    EXPECT_EQ(icon.read().size(), QSize(32, 32));

    EXPECT_FALSE(w.tmr_ProfSelAni.isEnabled());
    EXPECT_EQ(w.tmr_ProfSelAni.interval(), 500ms);
    EXPECT_FALSE(w.Timer1.isEnabled());
    EXPECT_EQ(w.Timer1.interval(), 150ms);

    struct Caption {
        QLabel* label;
        QString text;
        QColor colour;
        int pixelSize;  // the design's points at 96 dots per inch
        QString family;
    };
    const Caption captions[] = {
        {w.Label1, "Connecting", QColor(224, 224, 224), 18, "MS Sans Serif"},
        {w.lbl_CSelect, "--", QColor(255, 0, 0), 48, "Arial"},
        {w.lbl_Test, "-", QColor(255, 255, 255), 167, "Arial"},
        {w.lbl_Shadow, "-", QColor(0, 0, 0), 167, "Arial"},
        {w.lbl_DefSet, "A", QColor(255, 255, 0), 11, "MS Sans Serif"},
        {w.lbl_LixBin, "", QColor(0, 0, 0), 13, "MS Sans Serif"},
    };
    for (const Caption& c : captions) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.label->text(), c.text);
        EXPECT_EQ(c.label->palette().color(QPalette::WindowText), c.colour);
        EXPECT_EQ(c.label->font().pixelSize(), c.pixelSize);
        // All six captions are bold and paint no background of their own, so the face shows behind
        // them.
        EXPECT_TRUE(c.label->font().bold());
        EXPECT_EQ(c.label->font().family(), c.family);
        EXPECT_FALSE(c.label->autoFillBackground());
    }
    EXPECT_EQ(w.lbl_LixBin->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(w.Label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(w.Text1->palette().color(QPalette::Base), QColor(125, 125, 125));
    EXPECT_EQ(w.Text1->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(w.Text1->font().pixelSize(), 13);
    EXPECT_TRUE(w.Text1->font().bold());
    for (ShapeControl* lamp : {w.shp_DefSet, w.shp_VEEPROM, w.shp_PX, w.shp_Cust, w.shp_Stealth})
        EXPECT_EQ(lamp->fillColor(), colours::kLampOff);
    EXPECT_EQ(w.shp_Progress->fillColor(), colours::kRed);
}

TEST_F(FaceTest, HotspotsAndTheRetryImageShowTheHandCursor) {
    Pallix& w = window();
    std::vector<QWidget*> hotspots{w.img_Stealth,  w.img_VEEPROM_SEL, w.img_DefSet_SEL, w.Image20,
                                   w.img_CustMode, w.img_PXMode,      w.Image19,        w.imgLaunch,
                                   w.Image2,       w.Image1,          w.img_LixDark};
    hotspots.insert(hotspots.end(), w.imgPS.begin(), w.imgPS.end());
    // The first hotspot's cursor image is the reference every other hotspot must match.
    const QImage hand = hotspots.front()->cursor().pixmap().toImage();
    EXPECT_EQ(hand.size(), QSize(32, 32));
    for (QWidget* control : hotspots) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->cursor().shape(), Qt::BitmapCursor);
        // The hot spot is at (11, 1) within the 32 x 32 image.
        EXPECT_EQ(control->cursor().hotSpot(), QPoint(11, 1));
        EXPECT_EQ(control->cursor().pixmap().toImage(), hand);
    }
    for (QWidget* overlay :
         {static_cast<QWidget*>(w.img_ExitDark), static_cast<QWidget*>(w.img_EditDark),
          static_cast<QWidget*>(w.img_PSDark[0])})
        EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor);

    // The cursor icon holds a 32 x 32 and a 16 x 16 image.
    QImageReader cursor(QStringLiteral(":/face/cursor.ico"));
    std::vector<QSize> sizes;
    // do-while reads the first image before asking for the next, so a file with one image still
    // gives one size.
    do sizes.push_back(cursor.read().size());
    while (cursor.jumpToNextImage());
    EXPECT_EQ(sizes, (std::vector<QSize>{{32, 32}, {16, 16}}));
}

// Each overlay is cut out of a darkened copy of the face at its own rectangle: at its edge it
// matches the face, and over its button it is clearly darker.
TEST_F(FaceTest, OverlaysAreDarkenedCropsOfTheFace) {
    Pallix& w = window();
    const QImage face(QStringLiteral(":/face/face.jpg"));
    ASSERT_EQ(face.size(), QSize(640, 450));
    // Allowed edge luminance difference per overlay: 8 levels for img_LixDark, none for the
    // others.
    std::vector<std::pair<ImageControl*, int>> overlays{
        {w.img_LixDark, 8},    {w.img_ExitDark, 0}, {w.img_DefSetDark, 0},  {w.img_LaunchDark, 0},
        {w.img_UploadDark, 0}, {w.img_EditDark, 0}, {w.img_ProfSelDark, 0}, {w.img_StealthDark, 0}};
    for (ImageControl* letter : w.img_PSDark) overlays.push_back({letter, 0});

    for (const auto& [overlay, tolerance] : overlays) {
        SCOPED_TRACE(overlay->objectName().toStdString());
        const QImage picture = overlay->picture().toImage();
        const QRect place = overlay->geometry();
        ASSERT_EQ(picture.size(), place.size());
        int edgeMismatch = 0;
        long faceLight = 0;
        long overlayLight = 0;
        for (int y = 0; y < place.height(); ++y) {
            for (int x = 0; x < place.width(); ++x) {
                const QRgb dark = picture.pixel(x, y);
                const QRgb lit = face.pixel(place.x() + x, place.y() + y);
                faceLight += luminance(lit);
                overlayLight += luminance(dark);
                const bool edge =
                    x == 0 || y == 0 || x == place.width() - 1 || y == place.height() - 1;
                // Only border pixels are compared, so the overlay must blend into the face around
                // it.
                if (edge && std::abs(luminance(dark) - luminance(lit)) > tolerance) ++edgeMismatch;
            }
        }
        EXPECT_EQ(edgeMismatch, 0);
        // The overlay's summed luminance must be under 80 % of the face's over the same rectangle:
        // for a face total of 1000, the overlay must stay below 800.
        EXPECT_LT(overlayLight * 10, faceLight * 8);
    }
    EXPECT_EQ(QImageReader(QStringLiteral(":/face/img_LixDark.jpg")).format(), "jpeg");
    EXPECT_EQ(w.img_TestBG->picture().size(), QSize(640, 450));
    EXPECT_EQ(w.img_balloon->picture().size(), QSize(83, 59));
    EXPECT_EQ(w.Image18->picture().size(), QSize(42, 40));
}

// Little-endian 16-bit value of a file at an offset.
int word(const QByteArray& bytes, int offset) {
    // Low byte first: bytes 0x18 0x00 give 24.
    return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1])
                                                           << 8;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FacePictures, AreOfTheirDesignKinds) {
    // Each picture as designed and drawn at twice the density ("@2x"), of the same kind.
    for (const QString& density : {QString(), QStringLiteral("@2x")}) {
        SCOPED_TRACE(density.toStdString());
        // Bitmaps: 24 bits per pixel (the bit count lies at offset 28 of the file).
        QStringList bitmaps{"img_balloon",    "img_ExitDark", "img_DefSetDark",  "img_LaunchDark",
                            "img_UploadDark", "img_EditDark", "img_ProfSelDark", "img_StealthDark"};
        // img_PSDark0 to img_PSDark14, one for each letter.
        for (int i = 0; i < 15; ++i) bitmaps << QStringLiteral("img_PSDark%1").arg(i);
        for (const QString& name : bitmaps) {
            SCOPED_TRACE(name.toStdString());
            const QByteArray bytes = contents(QStringLiteral(":/face/%1%2.bmp").arg(name, density));
            // 54 bytes are the 14-byte file header and the 40-byte info header, so offset 28 lies
            // inside them.
            ASSERT_GT(bytes.size(), 54);
            EXPECT_TRUE(bytes.startsWith("BM"));
            EXPECT_EQ(word(bytes, 28), 24);
        }
        for (const char* name : {"face", "img_LixDark", "img_TestBG", "Image18"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(
                QImageReader(QStringLiteral(":/face/%1%2.jpg").arg(QLatin1String(name), density))
                    .format(),
                "jpeg");
        }
        // Icons: the header's image count, then 16 bytes per image (size, colours, bit count).
        const int side = density.isEmpty() ? 32 : 64;
        const QByteArray icon = contents(QStringLiteral(":/face/icon%1.ico").arg(density));
        ASSERT_GE(icon.size(), 22);
        EXPECT_EQ(word(icon, 2), 1);  // an icon
        // Offset 4 holds the image count; the first directory entry starts at 6 with its width and
        // height bytes, and its bit count lies at 12.
        EXPECT_EQ(word(icon, 4), 1);
        EXPECT_EQ(icon[6], side);
        EXPECT_EQ(icon[7], side);
        EXPECT_EQ(word(icon, 12), 24);
    }
    const QByteArray cursor = contents(QStringLiteral(":/face/cursor.ico"));
    ASSERT_GE(cursor.size(), 38);
    // cursor.ico holds two images, and entry i starts at 6 + 16 i, so at offsets 6 and 22.
    EXPECT_EQ(word(cursor, 4), 2);
    for (int i = 0; i < 2; ++i) {
        const int entry = 6 + 16 * i;
        EXPECT_EQ(cursor[entry], i == 0 ? 32 : 16);
        EXPECT_EQ(cursor[entry + 2], 16);  // colours
        // Four bits per pixel, matching the 16 colours.
        EXPECT_EQ(word(cursor, entry + 6), 4);
    }
}

// Points of the rendered window: where an overlay is shown it is the overlay's picture, else the
// face; lamps show their colour.
class RenderedFaceTest : public FaceTest {
protected:
    void expectShows(const QImage& shot, ImageControl* overlay, QPoint point) {
        SCOPED_TRACE(overlay->objectName().toStdString());
        const QImage face(QStringLiteral(":/face/face.jpg"));
        const QRgb seen = shot.pixel(point);
        // The overlay's picture is in its own coordinates, hence the point minus the overlay's
        // position.
        const QRgb dark = overlay->picture().toImage().pixel(point - overlay->pos());
        const QRgb lit = face.pixel(point);
        // Requires a clear difference of over 40 levels, so the visible-or-hidden check below
        // cannot pass by chance.
        EXPECT_GT(luminance(lit), luminance(dark) + 40) << "lit and unlit look alike";
        EXPECT_EQ(seen, overlay->isVisible() ? dark : lit);
    }
    void expectLamp(const QImage& shot, ShapeControl* lamp, QColor colour) {
        // Sampled at the lamp's centre.
        EXPECT_EQ(QColor(shot.pixel(lamp->geometry().center())), colour);
    }
    // The centre of the painted button under each overlay.
    struct Sample {
        ImageControl* overlay;
        QPoint point;
    };
    std::vector<Sample> samples() {
        Pallix& w = window();
        std::vector<Sample> points{{w.img_LixDark, {174, 110}},   // the joystick's ball
                                   {w.img_LixDark, {167, 29}},    // the emblem's ring
                                   {w.img_ExitDark, {578, 414}},  // EXIT
                                   {w.img_EditDark, {434, 233}},  {w.img_UploadDark, {433, 258}},
                                   {w.img_LaunchDark, {433, 290}}};
        for (ImageControl* letter : w.img_PSDark)
            points.push_back({letter, letter->geometry().center() + QPoint(-6, 6)});
        return points;
    }
};

TEST_F(RenderedFaceTest, DesignState) {
    const QImage shot = rendered();
    for (const Sample& sample : samples()) {
        ASSERT_TRUE(sample.overlay->isVisible());
        expectShows(shot, sample.overlay, sample.point);
    }
    for (ShapeControl* lamp : {window().shp_DefSet, window().shp_VEEPROM, window().shp_PX,
                               window().shp_Cust, window().shp_Stealth})
        expectLamp(shot, lamp, QColor(0, 96, 0));
    EXPECT_EQ(QColor(shot.pixel(160, 426)), QColor(255, 0, 0));  // the progress bar
}

TEST_F(RenderedFaceTest, ConnectedState) {
    // Runs the activation step; after it the status must be Ready.
    app->Form_Activate();
    ASSERT_EQ(window().status(), status::kReady);
    const QImage shot = rendered();
    for (const Sample& sample : samples()) expectShows(shot, sample.overlay, sample.point);
    // Connected: the logo, EXIT and the letters are lit.
    EXPECT_FALSE(window().img_LixDark->isVisible());
    EXPECT_FALSE(window().img_ExitDark->isVisible());
    for (ImageControl* letter : window().img_PSDark) EXPECT_FALSE(letter->isVisible());
    for (ShapeControl* lamp : {window().shp_DefSet, window().shp_VEEPROM, window().shp_PX,
                               window().shp_Cust, window().shp_Stealth}) {
        // Only shown lamps are checked, each against its own fill colour.
        if (lamp->isVisible()) expectLamp(shot, lamp, lamp->fillColor());
    }
    // The progress bar shows green once connected.
    EXPECT_EQ(QColor(shot.pixel(160, 426)), QColor(0, 255, 0));
}

}  // namespace
}  // namespace pallix::test
