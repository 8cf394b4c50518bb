/*
 * Builds the main window's face: a fixed-size widget painted with a background picture, with its
 * controls laid out as child widgets at fixed pixel places, later siblings in front of earlier
 * ones. Other classes reach the controls through the window's public members. status() reads the
 * status caption back from Label1, and setStatus sets it and emits statusChanged. Activation and
 * closing go to the optional onActivate and onClose callbacks. CenterForm places a window on its
 * screen by working in twips through centerFormPosition and converting the result back to pixels.
 */
#include "Pallix.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "platform/Desktop.h"

namespace pallix {

// Carriage return (13) and escape (27) are refused; every other character is accepted.
bool ReplyField::acceptsCharacter(QChar c) const { return c != QChar(13) && c != QChar(27); }

namespace {

// The face's pictures live in the resources under :/face/, named after their controls.
QPixmap picture(const QString& name, QSize size) {
    // A missing resource gives a null pixmap, which selects the fallback below.
    QPixmap pixmap(QStringLiteral(":/face/") + name);
    if (!pixmap.isNull()) return pixmap;
    // Without the artwork: a plain darkened patch of the right size.
    QPixmap plain(size);
    // Black at alpha 140 of 255, so the face shows through darkened.
    plain.fill(QColor(0, 0, 0, 140));
    return plain;
}

QFont designFont(const QString& family, double points, bool bold) {
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void installFontSubstitutes() {
    // The closest fonts that Debian ships to the design's Windows fonts.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});
}

const QString kSansSerif = QStringLiteral("MS Sans Serif");
const QString kArial = QStringLiteral("Arial");

// A hotspot carries no picture: it only places a clickable area over the painted face.
ImageControl* hotspot(QWidget* parent, QRect geometry) {
    auto* control = new ImageControl(parent);
    control->setGeometry(geometry);
    return control;
}

ImageControl* image(QWidget* parent, const QString& name, QRect geometry) {
    auto* control = new ImageControl(parent);
    control->setGeometry(geometry);
    control->setPicture(picture(name, geometry.size()));
    return control;
}

ShapeControl* lamp(QWidget* parent, QRect geometry) {
    // Lamps start off; the switches and restoreModes recolour them later.
    auto* shape = new ShapeControl(parent, ShapeControl::Kind::Circle, false, true);
    shape->setGeometry(geometry);
    shape->setFillColor(colours::kLampOff);
    return shape;
}

// The text colour is set through the palette's WindowText role, and the background stays
// transparent so the face shows behind the text.
QLabel* label(QWidget* parent, QRect geometry, const QString& text, QColor colour, QFont font,
              Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop) {
    auto* control = new QLabel(text, parent);
    control->setGeometry(geometry);
    control->setFont(font);
    control->setAlignment(alignment);
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    control->setPalette(palette);
    control->setAttribute(Qt::WA_TranslucentBackground);
    return control;
}

struct LetterPlace {
    QPoint hotspot;
    QRect overlay;
};

// Letter buttons A to O: hotspot top-left (43 x 43) and the overlay that encloses it.
constexpr std::array<LetterPlace, Pallix::kLetters> kLetterPlaces{{
    {{354, 60}, {352, 60, 48, 47}},   {{400, 62}, {400, 60, 48, 47}},
    {{448, 60}, {448, 60, 49, 47}},   {{498, 60}, {497, 60, 49, 47}},
    {{548, 60}, {546, 60, 50, 47}},   {{354, 110}, {352, 107, 48, 49}},
    {{402, 112}, {400, 107, 48, 49}}, {{448, 110}, {448, 107, 49, 49}},
    {{498, 110}, {497, 107, 49, 49}}, {{548, 110}, {546, 107, 49, 49}},
    {{352, 158}, {352, 156, 48, 50}}, {{400, 158}, {400, 156, 48, 50}},
    {{448, 160}, {448, 156, 49, 50}}, {{498, 160}, {497, 156, 49, 50}},
    {{548, 160}, {546, 156, 49, 50}},
}};

}  // namespace

// Both timers run on the pump, every 500 ms and every 150 ms; tmr_ProfSelAni drives the banner
// blink through Selector::tmr_ProfSelAni_Timer.
Pallix::Pallix(EventPump& pump) : QWidget(nullptr), tmr_ProfSelAni(pump, 500ms), Timer1(pump, 150ms) {
    installFontSubstitutes();
    setObjectName(QStringLiteral("Pallix"));
    setWindowTitle(kAppTitle);
    setFixedSize(kClientWidth, kClientHeight);
    move(0, 0);  // design position; start-up centres the window
    face_ = QPixmap(QStringLiteral(":/face/face.jpg"));
    // The icon is set only when its resource exists; otherwise the window keeps the default icon.
    if (QFile::exists(QStringLiteral(":/face/icon.ico")))
        setWindowIcon(QIcon(QStringLiteral(":/face/icon.ico")));

    // Created back to front: a later sibling lies in front of an earlier one.
    shp_Stealth = lamp(this, {449, 372, 12, 12});
    img_StealthDark = image(this, QStringLiteral("img_StealthDark.bmp"), {331, 368, 65, 20});
    lbl_DefSet = label(this, {466, 416, 17, 17}, QStringLiteral("A"), QColor(255, 255, 0),
                       designFont(kSansSerif, 8.25, true));
    lbl_DefSet->hide();
    img_ProfSelDark = image(this, QStringLiteral("img_ProfSelDark.bmp"), {352, 25, 241, 34});
    Image1 = hotspot(this, {369, 252, 128, 23});
    Image2 = hotspot(this, {371, 221, 126, 25});
    imgLaunch = hotspot(this, {372, 284, 124, 25});
    img_EditDark = image(this, QStringLiteral("img_EditDark.bmp"), {370, 219, 128, 31});
    img_UploadDark = image(this, QStringLiteral("img_UploadDark.bmp"), {369, 248, 128, 32});
    img_LaunchDark = image(this, QStringLiteral("img_LaunchDark.bmp"), {369, 280, 128, 32});
    // Label1 starts on the connecting caption, and other code compares status() against such
    // captions, so this text also serves as the window's state.
    Label1 = label(this, {30, 375, 261, 25}, status::kConnecting, QColor(224, 224, 224),
                   designFont(kSansSerif, 13.5, true));
    shp_Progress = new ShapeControl(this, ShapeControl::Kind::Rectangle, true, false);
    shp_Progress->setGeometry(32, 422, 257, 9);
    shp_Progress->setWidthF(257);
    shp_Progress->setBackColor(colours::kRed);
    shp_Progress->setFillColor(colours::kRed);
    lbl_CSelect = label(this, {522, 238, 67, 63}, QStringLiteral("--"), colours::kRed,
                        designFont(kArial, 36, true));
    Image18 = image(this, QStringLiteral("Image18.jpg"), {153, 90, 42, 40});
    Image18->hide();
    Image19 = hotspot(this, {508, 396, 118, 42});
    shp_Cust = lamp(this, {493, 349, 12, 12});
    shp_PX = lamp(this, {493, 327, 12, 12});
    img_PXMode = hotspot(this, {488, 321, 107, 22});
    img_CustMode = hotspot(this, {488, 345, 107, 22});
    Image20 = hotspot(this, {76, 314, 167, 21});
    // The hotspots are created before their overlays, so each overlay lies in front of its hotspot
    // and, while shown, takes its clicks.
    for (int i = 0; i < kLetters; ++i) {
        imgPS[i] = hotspot(this, QRect(kLetterPlaces[i].hotspot, QSize(43, 43)));
        // Object names such as "imgPS(0)" follow the index, from 0 for A up to kLetters - 1.
        imgPS[i]->setObjectName(QStringLiteral("imgPS(%1)").arg(i));
    }
    for (int i = 0; i < kLetters; ++i) {
        img_PSDark[i] =
            image(this, QStringLiteral("img_PSDark%1.bmp").arg(i), kLetterPlaces[i].overlay);
        img_PSDark[i]->setObjectName(QStringLiteral("img_PSDark(%1)").arg(i));
    }
    img_DefSetDark = image(this, QStringLiteral("img_DefSetDark.bmp"), {331, 414, 103, 20});
    shp_VEEPROM = lamp(this, {449, 395, 12, 12});
    shp_DefSet = lamp(this, {449, 417, 12, 12});
    img_ExitDark = image(this, QStringLiteral("img_ExitDark.bmp"), {504, 388, 121, 51});
    img_balloon = image(this, QStringLiteral("img_balloon.bmp"), {208, 50, 83, 59});
    img_balloon->hide();
    img_LixDark = image(this, QStringLiteral("img_LixDark.jpg"), {45, 20, 245, 269});
    Line1 = new LineControl(this, {188, 82}, {32, 424}, colours::kPureGreen);
    Line1->hide();
    Line2 = new LineControl(this, {169, 74}, {32, 422}, colours::kPureGreen);
    Line2->hide();
    lbl_LixBin = label(this, {221, 69, 59, 18}, QString(), Qt::black,
                       designFont(kSansSerif, 9.75, true), Qt::AlignLeft | Qt::AlignTop);
    img_TestBG = image(this, QStringLiteral("img_TestBG.jpg"), {461, 474, 640, 450});
    img_TestBG->hide();
    lbl_Shadow = label(this, {-18, 92, 643, 268}, QStringLiteral("-"), Qt::black,
                       designFont(kArial, 125.25, true));
    lbl_Shadow->hide();
    lbl_Test = label(this, {0, 83, 637, 268}, QStringLiteral("-"), Qt::white,
                     designFont(kArial, 125.25, true));
    lbl_Test->hide();
    // The three switch hotspots come after the dark overlays, so they lie in front and still get
    // clicks while an overlay is shown; the click handlers test the overlays themselves.
    img_DefSet_SEL = hotspot(this, {331, 414, 135, 20});
    img_VEEPROM_SEL = hotspot(this, {331, 390, 134, 20});
    img_Stealth = hotspot(this, {330, 368, 134, 20});

    // Text1 takes the window's keyboard focus through setFocusProxy, so text typed into the window
    // goes to this field.
    Text1 = new ReplyField(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(750, 336, 123, 18);
    Text1->setText(QStringLiteral("F12"));
    Text1->setFont(designFont(kSansSerif, 9.75, true));
    QPalette textPalette = Text1->palette();
    textPalette.setColor(QPalette::Base, QColor(125, 125, 125));
    textPalette.setColor(QPalette::Text, Qt::white);
    Text1->setPalette(textPalette);
    Text1->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(Text1);
}

Pallix::~Pallix() = default;

// The status is the caption itself; no separate state variable is kept.
QString Pallix::status() const { return Label1->text(); }

void Pallix::setStatus(const QString& caption) {
    Label1->setText(caption);
    // The signal carries the new text after the label already shows it.
    emit statusChanged(caption);
}

bool Pallix::event(QEvent* event) {
    // The base class handles the activation first, so onActivate runs with the window already
    // active; the base class's result is still returned.
    if (event->type() == QEvent::WindowActivate && onActivate) {
        const bool handled = QWidget::event(event);
        onActivate();
        return handled;
    }
    return QWidget::event(event);
}

void Pallix::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A plain dark fill stands in when face.jpg could not be loaded.
    if (face_.isNull())
        painter.fillRect(rect(), QColor(40, 44, 52));
    else
        painter.drawPixmap(0, 0, face_);
}

// With an onClose callback, accepting or ignoring the event is left to it; without one, the window
// always closes.
void Pallix::closeEvent(QCloseEvent* event) {
    if (onClose)
        onClose(event);
    else
        event->accept();
}

// All four values are in one unit, twips when called from CenterForm, and the top is rounded
// before halving, so it can end in a half. Example: a screen 16200 high and a window 7200 high
// give round(16200 - 435 - 7200) / 2 = 4282.5; a width of 28800 with a window 9600 wide gives a
// left of 9600.
QPointF centerFormPosition(double screenWidth, double screenHeight, double windowWidth,
                           double windowHeight) {
    const double top = std::round(screenHeight - 435 - windowHeight) / 2;
    const double left = (screenWidth - windowWidth) / 2;
    return {left, top};
}

void CenterForm(QWidget& form) {
    constexpr double kTwipsPerPixel = 15;
    // Uses the form's own screen when it has one, else the primary screen; with neither, the form
    // stays where it is.
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect screenBox = screen->geometry();
    // The frame geometry includes the title bar and borders, so the whole window is centred, not
    // only its client area.
    const QRect frame = form.frameGeometry();
    const QPointF place = centerFormPosition(
        screenBox.width() * kTwipsPerPixel, screenBox.height() * kTwipsPerPixel,
        frame.width() * kTwipsPerPixel, frame.height() * kTwipsPerPixel);
    // Twips are divided back by 15 and rounded to whole pixels, then offset by the screen's
    // origin: 4282.5 becomes 286 pixels (285.5 rounded away from zero), and 9600 becomes 640.
    form.move(screenBox.left() + static_cast<int>(std::lround(place.x() / kTwipsPerPixel)),
              screenBox.top() + static_cast<int>(std::lround(place.y() / kTwipsPerPixel)));
}

}  // namespace pallix
