/*
 * Builds and runs the main window's face. The constructor stacks hotspots, darkened overlays,
 * lamps, labels and the reply field over a painted background, and loads each picture from the
 * :/face/ resources, using a plain patch when one is missing. describeControls then gives each
 * hotspot an accessible kind, a name and predicates for usable and on, built from the status
 * caption, the chosen letter, the lamps and the exchangeRunning callback. Showing or hiding a
 * watched overlay, a lamp change and setStatus all lead to tellStates, which re-announces the
 * hotspots. Window activation and closing go to the onActivate and onClose callbacks, and
 * CenterForm places a window on its screen.
 */
#include "Pallix.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "FaceLayout.h"
#include "platform/Desktop.h"
#include "platform/WindowFlags.h"

namespace pallix {

// Every character other than these two is accepted, Tab and other control characters included, so
// the field can show whatever key an encoder input types.
bool ReplyField::acceptsCharacter(QChar c) const {
    return c != QChar(13) && c != QChar(27);
}

namespace {

using namespace layout;

// The face's pictures live in the resources under :/face/, drawn at build time by the artwork
// program (resources/artwork/FaceArt.cpp) under these names.
ArtPicture picture(const QString& name, QSize size) {
    // A loaded resource is used as is; only a null picture falls through to the plain patch, which
    // takes its size from the control's geometry so the overlay still covers its area.
    ArtPicture art(QStringLiteral(":/face/") + name);
    if (!art.isNull()) return art;
    // Without the artwork: a plain darkened patch of the right size.
    QPixmap plain(size);
    // Black at alpha 140 of 255 darkens what lies behind without hiding it.
    plain.fill(QColor(0, 0, 0, 140));
    return ArtPicture(plain);
}

// The cursor of every hotspot: the 32 x 32 image of the cursor icon.
QCursor hotspotCursor() {
    // The icon file may hold several images. The loop walks them in order and takes the first that
    // is exactly 32 x 32. A failed read gives a null image, whose size never matches, and the loop
    // ends when there is no next image.
    QImageReader reader(QStringLiteral(":/face/cursor.ico"));
    do {
        const QImage image = reader.read();
        if (image.size() == QSize(32, 32))
            return QCursor(QPixmap::fromImage(image), kCursorHotSpot.x(), kCursorHotSpot.y());
    } while (reader.jumpToNextImage());
    // Reached when the file is unreadable or holds no 32 x 32 image.
    return QCursor(Qt::PointingHandCursor);
}

// A hotspot gets no picture, only a name, a geometry and the shared cursor; it lies over a button
// painted on the face.
ImageControl* hotspot(QWidget* parent, const char* name, QRect geometry, const QCursor& cursor) {
    auto* control = new ImageControl(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    control->setCursor(cursor);
    return control;
}

ImageControl* image(QWidget* parent, const char* name, const QString& file, QRect geometry) {
    auto* control = new ImageControl(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    // The fallback patch is sized to the geometry, so a missing file still yields a control of the
    // designed size.
    control->setPicture(picture(file, geometry.size()));
    return control;
}

ShapeControl* lamp(QWidget* parent, const char* name, QRect geometry) {
    // Lamps start in the off colour; showKeySet recolours the key-set lamps later.
    auto* shape = new ShapeControl(parent, ShapeControl::Kind::Circle, false, true);
    shape->setObjectName(QLatin1String(name));
    shape->setGeometry(geometry);
    shape->setFillColor(colours::kLampOff);
    return shape;
}

// Label defaults to QLabel; Label1 passes StatusCaption so the same setup also gives it its
// status-bar role.
template <class Label = QLabel>
Label* label(QWidget* parent, const char* name, QRect geometry, const QString& text, QColor colour,
             QFont font, Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop) {
    auto* control = new Label(text, parent);
    // Plain text keeps captions such as a codeset letter from being read as rich-text markup.
    control->setTextFormat(Qt::PlainText);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    control->setFont(font);
    control->setAlignment(alignment);
    setTextColour(*control, colour);
    // The translucent background lets the face drawn by paintEvent show around the text.
    control->setAttribute(Qt::WA_TranslucentBackground);
    return control;
}

}  // namespace

// Both timers are bound to the pump with their periods; nothing in the constructor starts them.
Pallix::Pallix(EventPump& pump)
    : QWidget(nullptr, kFixedSizeWindow), tmr_ProfSelAni(pump, 500ms), Timer1(pump, 150ms) {
    setObjectName(QStringLiteral("Pallix"));
    setWindowTitle(kAppTitle);
    setFixedSize(kClientWidth, kClientHeight);
    move(0, 0);  // design position; start-up centres the window
    // A null face_ is allowed: paintEvent then fills the window with a flat colour.
    face_ = ArtPicture(QStringLiteral(":/face/face.jpg"));
    setWindowIcon(QIcon(QStringLiteral(":/face/icon.ico")));
    // The cursor is built once and shared by every hotspot and by img_LixDark.
    const QCursor cursor = hotspotCursor();

    // Created back to front: a later sibling lies in front of an earlier one.
    shp_Stealth = lamp(this, "shp_Stealth", kLampStealth);
    img_StealthDark =
        image(this, "img_StealthDark", QStringLiteral("img_StealthDark.bmp"), kStealthDark);
    // The default-set letter starts hidden with the text "A"; img_DefSet_SEL's description reads
    // that text only while the letter is shown.
    lbl_DefSet = label(this, "lbl_DefSet", kDefSetLetter, QStringLiteral("A"), QColor(255, 255, 0),
                       designFont(kSansSerif, 8.25, true));
    lbl_DefSet->hide();
    img_ProfSelDark =
        image(this, "img_ProfSelDark", QStringLiteral("img_ProfSelDark.bmp"), kProfSelDark);
    Image1 = hotspot(this, "Image1", kUploadButton, cursor);
    Image2 = hotspot(this, "Image2", kEditButton, cursor);
    imgLaunch = hotspot(this, "imgLaunch", kLaunchButton, cursor);
    img_EditDark = image(this, "img_EditDark", QStringLiteral("img_EditDark.bmp"), kEditDark);
    img_UploadDark =
        image(this, "img_UploadDark", QStringLiteral("img_UploadDark.bmp"), kUploadDark);
    img_LaunchDark =
        image(this, "img_LaunchDark", QStringLiteral("img_LaunchDark.bmp"), kLaunchDark);
    // Label1 starts on kConnecting. status() reads this text back, so the caption itself is the
    // connection state.
    Label1 = label<StatusCaption>(this, "Label1", kStatus, status::kConnecting,
                                  QColor(224, 224, 224), designFont(kSansSerif, 13.5, true));
    shp_Progress = new ShapeControl(this, ShapeControl::Kind::Rectangle, true, false);
    shp_Progress->setObjectName(QStringLiteral("shp_Progress"));
    shp_Progress->setGeometry(kProgress);
    // The progress bar starts with the full width of kProgress as its width.
    shp_Progress->setWidthF(static_cast<float>(kProgress.width()));
    shp_Progress->setBackColor(colours::kRed);
    shp_Progress->setFillColor(colours::kRed);
    // "--" means no letter is chosen; the chosen predicate in describeControls tests for exactly
    // this text.
    lbl_CSelect = label(this, "lbl_CSelect", kChosenLetter, QStringLiteral("--"), colours::kRed,
                        designFont(kArial, 36, true));
    Image18 = image(this, "Image18", QStringLiteral("Image18.jpg"), kBlinkLamp);
    Image18->hide();
    Image19 = hotspot(this, "Image19", kExitButton, cursor);
    shp_Cust = lamp(this, "shp_Cust", kLampCust);
    shp_PX = lamp(this, "shp_PX", kLampPx);
    img_PXMode = hotspot(this, "img_PXMode", kPxMode, cursor);
    img_CustMode = hotspot(this, "img_CustMode", kCustMode, cursor);
    Image20 = hotspot(this, "Image20", kWebButton, cursor);
    // All letter hotspots are created before any letter overlay, so every overlay lies in front of
    // every hotspot.
    for (int i = 0; i < kLetters; ++i) {
        const LetterPlace& place = kLetterPlaces[static_cast<std::size_t>(i)];
        // The shared first name is replaced at once by an indexed one, imgPS(0) through imgPS(14);
        // the overlays below are named the same way.
        imgPS[i] = hotspot(this, "imgPS", QRect(place.hotspot, kLetterButtonSize), cursor);
        imgPS[i]->setObjectName(QStringLiteral("imgPS(%1)").arg(i));
    }
    for (int i = 0; i < kLetters; ++i) {
        // Each overlay's file name carries its index, img_PSDark0.bmp to img_PSDark14.bmp. Its
        // geometry comes from the same kLetterPlaces entry that places the letter's hotspot.
        img_PSDark[i] = image(this, "img_PSDark", QStringLiteral("img_PSDark%1.bmp").arg(i),
                              kLetterPlaces[static_cast<std::size_t>(i)].overlay);
        img_PSDark[i]->setObjectName(QStringLiteral("img_PSDark(%1)").arg(i));
    }
    img_DefSetDark =
        image(this, "img_DefSetDark", QStringLiteral("img_DefSetDark.bmp"), kDefSetDark);
    shp_VEEPROM = lamp(this, "shp_VEEPROM", kLampVeeprom);
    shp_DefSet = lamp(this, "shp_DefSet", kLampDefSet);
    img_ExitDark = image(this, "img_ExitDark", QStringLiteral("img_ExitDark.bmp"), kExitDark);
    img_balloon = image(this, "img_balloon", QStringLiteral("img_balloon.bmp"), kBalloon);
    img_balloon->hide();
    img_LixDark = image(this, "img_LixDark", QStringLiteral("img_LixDark.jpg"), kLixDark);
    // img_LixDark gets the hotspot cursor because describeControls also makes it the Connect Again
    // button.
    img_LixDark->setCursor(cursor);
    Line1 = new LineControl(this, kLine1.p1(), kLine1.p2(), colours::kPureGreen);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->hide();
    Line2 = new LineControl(this, kLine2.p1(), kLine2.p2(), colours::kPureGreen);
    Line2->setObjectName(QStringLiteral("Line2"));
    Line2->hide();
    lbl_LixBin = label(this, "lbl_LixBin", kLixBin, QString(), Qt::black,
                       designFont(kSansSerif, 9.75, true), Qt::AlignLeft | Qt::AlignTop);
    img_TestBG = image(this, "img_TestBG", QStringLiteral("img_TestBG.jpg"), kTestBgDesign);
    img_TestBG->hide();
    lbl_Shadow = label(this, "lbl_Shadow", kTestShadow, QStringLiteral("-"), Qt::black,
                       designFont(kArial, 125.25, true));
    lbl_Shadow->hide();
    lbl_Test = label(this, "lbl_Test", kTestCaption, QStringLiteral("-"), Qt::white,
                     designFont(kArial, 125.25, true));
    lbl_Test->hide();
    img_DefSet_SEL = hotspot(this, "img_DefSet_SEL", kDefSetSel, cursor);
    img_VEEPROM_SEL = hotspot(this, "img_VEEPROM_SEL", kVeepromSel, cursor);
    img_Stealth = hotspot(this, "img_Stealth", kStealth, cursor);

    // The reply field is created last, so it lies in front of every other control.
    Text1 = new ReplyField(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(kReplyField);
    Text1->setText(QStringLiteral("F12"));
    Text1->setFont(designFont(kSansSerif, 9.75, true));
    QPalette textPalette = Text1->palette();
    textPalette.setColor(QPalette::Base, QColor(125, 125, 125));
    textPalette.setColor(QPalette::Text, Qt::white);
    Text1->setPalette(textPalette);
    Text1->setFocusPolicy(Qt::StrongFocus);
    // With the field as focus proxy, focus given to the window goes to Text1, so replies typed
    // into the window arrive there without a click.
    setFocusProxy(Text1);
    describeControls();
}

void Pallix::describeControls() {
    // With no exchangeRunning callback set, the controls count as idle.
    const auto idle = [this] { return !exchangeRunning || !exchangeRunning(); };
    const auto ready = [this, idle] { return status() == status::kReady && idle(); };
    // chosen also needs ready, so Edit and Upload are unusable whenever the status is not kReady,
    // even with a letter shown.
    const auto chosen = [this, ready] { return ready() && lbl_CSelect->text() != u"--"; };
    const auto lit = [](const ShapeControl* lamp) {
        // A lamp counts as lit only while it is shown and its fill is anything other than
        // kLampOff.
        return [lamp] { return !lamp->isHidden() && lamp->fillColor() != colours::kLampOff; };
    };
    // usable and on are stored as predicates, not values, so each query reflects the captions and
    // lamps at that moment.
    const auto speak = [](ImageControl* control, ImageControl::Kind kind, const QString& name,
                          std::function<bool()> usable, std::function<bool()> on = {}) {
        control->setKind(kind);
        control->setAccessibleName(name);
        control->isUsable = std::move(usable);
        control->isOn = std::move(on);
    };
    using Kind = ImageControl::Kind;

    for (int i = 0; i < kLetters; ++i) {
        // Letter i is u'A' + i, so the fifteen radio buttons are named A through O, and each is on
        // while lbl_CSelect shows its letter.
        const QString letter(QChar(static_cast<char16_t>(u'A' + i)));
        speak(imgPS[static_cast<std::size_t>(i)], Kind::RadioButton, letter, ready,
              [this, letter] { return lbl_CSelect->text() == letter; });
    }
    speak(Image2, Kind::Button, tr("Edit"), chosen);
    speak(Image1, Kind::Button, tr("Upload"), chosen);
    speak(imgLaunch, Kind::Button, tr("Launch"), idle);
    speak(Image19, Kind::Button, tr("Exit"), idle);
    // The web address is named where it is known.
    speak(Image20, Kind::Link, QString(),
          [this] { return status() == status::kReady || status() == status::kFailed; });
    // Connect Again is usable only while the status is kFailed, whether or not an exchange runs.
    speak(img_LixDark, Kind::Button, tr("Connect Again"),
          [this] { return status() == status::kFailed; });
    speak(img_PXMode, Kind::RadioButton, tr("PX Mode"), ready, lit(shp_PX));
    speak(img_CustMode, Kind::RadioButton, tr("Custom Mode"), ready, lit(shp_Cust));
    // Default Set and Stealth are usable only while their darkening overlay is hidden and no
    // exchange runs.
    speak(
        img_DefSet_SEL, Kind::CheckBox, tr("Default Set"),
        [this, idle] { return img_DefSetDark->isHidden() && idle(); }, lit(shp_DefSet));
    speak(img_VEEPROM_SEL, Kind::CheckBox, tr("V-EEPROM"), idle, lit(shp_VEEPROM));
    speak(
        img_Stealth, Kind::CheckBox, tr("Stealth"),
        [this, idle] { return img_StealthDark->isHidden() && idle(); }, lit(shp_Stealth));
    img_PXMode->setAccessibleDescription(
        tr("The encoder uses its own key set after the next "
           "upload."));
    img_CustMode->setAccessibleDescription(tr("The encoder uses the uploaded codeset's keys."));
    // The letter beside the switch tells which codeset.
    img_DefSet_SEL->describe = [this] {
        return lbl_DefSet->isHidden()
                   ? tr("The chosen codeset is uploaded every time you log on.")
                   : tr("Codeset %1 is uploaded every time you log on.").arg(lbl_DefSet->text());
    };
    img_VEEPROM_SEL->setAccessibleDescription(
        tr("The codeset uploaded last is uploaded every time you log on."));
    img_Stealth->setAccessibleDescription(tr("The upload at log-on shows no window."));

    shp_Progress->setShowsAmount(static_cast<float>(kProgress.width()));
    shp_Progress->setAccessibleName(tr("Upload progress"));
    Text1->setAccessibleName(tr("Input test"));
    Text1->setAccessibleDescription(
        tr("Shows the key that each input of the encoder types. This field takes every key, "
           "Tab included."));

    // The rest only decorates, or repeats what the controls above tell.
    for (ImageControl* overlay : img_PSDark) setDecoration(*overlay);
    for (QWidget* decoration : std::initializer_list<QWidget*>{
             shp_Stealth,    img_StealthDark, lbl_DefSet,  img_ProfSelDark, img_EditDark,
             img_UploadDark, img_LaunchDark,  lbl_CSelect, Image18,         shp_Cust,
             shp_PX,         img_DefSetDark,  shp_VEEPROM, shp_DefSet,      img_ExitDark,
             img_balloon,    Line1,           Line2,       lbl_LixBin,      img_TestBG,
             lbl_Shadow})
        setDecoration(*decoration);

    // What changes the controls' states: the overlays in front of them, the input test's
    // caption, the lamps and the status caption.
    for (QWidget* cover :
         std::initializer_list<QWidget*>{img_EditDark, img_UploadDark, img_LaunchDark, img_ExitDark,
                                         img_DefSetDark, img_StealthDark, img_LixDark, lbl_Test})
        cover->installEventFilter(this);
    // The letter overlays are watched the same way, so showing or hiding any of them also reaches
    // tellStates.
    for (ImageControl* overlay : img_PSDark) overlay->installEventFilter(this);
    // Lamps report through their changed signal instead of the event filter, because a colour
    // change is neither a show nor a hide.
    for (ShapeControl* lamp : {shp_PX, shp_Cust, shp_DefSet, shp_VEEPROM, shp_Stealth})
        connect(lamp, &ShapeControl::changed, this, &Pallix::tellStates);
}

void Pallix::tellStates() {
    // When no assistive technology is active, the walk over the children is skipped.
    if (!QAccessible::isActive()) return;
    // Only direct children are walked, and ImageControls whose kind is Picture are skipped.
    for (QObject* child : children()) {
        auto* control = qobject_cast<ImageControl*>(child);
        if (control && control->kind() != ImageControl::Kind::Picture) tellStateChanged(*control);
    }
}

bool Pallix::eventFilter(QObject* watched, QEvent* event) {
    // Each watched show or hide re-announces every control, not only the one that changed.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        tellStates();
    // The filter never consumes the event; it passes on the base result, so the watched widget
    // still shows or hides normally.
    return QWidget::eventFilter(watched, event);
}

Pallix::~Pallix() = default;

void Pallix::showKeySet(short customMode) {
    // Any value other than 1 lights the PX lamp, so exactly one of the two lamps is on after every
    // call.
    shp_Cust->setFillColor(customMode == 1 ? colours::kLampOn : colours::kLampOff);
    shp_PX->setFillColor(customMode == 1 ? colours::kLampOff : colours::kLampOn);
}

QString Pallix::status() const {
    // Label1's text is the only source of the status; ready and the other predicates compare it
    // with the status:: captions.
    return Label1->text();
}

void Pallix::setStatus(const QString& caption) {
    // The states are re-announced before statusChanged is emitted, because whether most hotspots
    // are usable depends on this text.
    Label1->setText(caption);
    tellStates();
    emit statusChanged(caption);
}

bool Pallix::event(QEvent* event) {
    // Without an onActivate callback, activation takes the ordinary path below.
    if (event->type() == QEvent::WindowActivate && onActivate) {
        // The base handler runs first, so the window is activated by the time onActivate runs; its
        // result is what the event returns.
        const bool handled = QWidget::event(event);
        onActivate();
        return handled;
    }
    return QWidget::event(event);
}

void Pallix::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A flat dark fill replaces the face when face_ is null.
    if (face_.isNull())
        painter.fillRect(rect(), QColor(40, 44, 52));
    else
        face_.draw(painter, {0, 0});
}

void Pallix::closeEvent(QCloseEvent* event) {
    // The callback decides, and must accept or ignore the event itself; with no callback the
    // window always closes.
    if (onClose)
        onClose(event);
    else
        event->accept();
}

QPointF centerFormPosition(double screenWidth, double screenHeight, double windowWidth,
                           double windowHeight) {
    // Everything here is in twips. std::round applies before the halving, so top can end in .5: a
    // 1080-pixel screen (16200 twips) and a 450-pixel window (6750) give (16200 - 435 - 6750) / 2
    // = 4507.5.
    const double top = std::round(screenHeight - 435 - windowHeight) / 2;
    // A 1920-pixel screen (28800 twips) and a 640-pixel window (9600) give left = (28800 - 9600) /
    // 2 = 9600 twips.
    const double left = (screenWidth - windowWidth) / 2;
    return {left, top};
}

void CenterForm(QWidget& form) {
    constexpr double kTwipsPerPixel = 15;
    // The form's own screen is preferred and the primary screen serves when the form reports none;
    // with no screen at all, the form stays where it is.
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect screenBox = screen->geometry();
    // frameGeometry includes the window frame, so the whole decorated window is centred, not just
    // its client area.
    const QRect frame = form.frameGeometry();
    const QPointF place =
        centerFormPosition(screenBox.width() * kTwipsPerPixel, screenBox.height() * kTwipsPerPixel,
                           frame.width() * kTwipsPerPixel, frame.height() * kTwipsPerPixel);
    // Converting back rounds to whole pixels. With the numbers above, 9600 / 15 = 640 and 4507.5 /
    // 15 = 300.5, which lround makes 301. Both results are then offset by the screen's origin.
    form.move(screenBox.left() + static_cast<int>(std::lround(place.x() / kTwipsPerPixel)),
              screenBox.top() + static_cast<int>(std::lround(place.y() / kTwipsPerPixel)));
}

}  // namespace pallix
