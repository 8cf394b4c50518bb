#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "Controls.h"
#include "platform/EventPump.h"

class QCloseEvent;

namespace pallix {

// The reply field Text1: the device's typed replies arrive as its text. Its key-press handler
// drops the characters 13 (Enter) and 27 (Escape).
class ReplyField : public TextBox {
    Q_OBJECT
public:
    using TextBox::TextBox;

protected:
    bool acceptsCharacter(QChar c) const override;
};

// The status caption Label1: a status line to assistive technology, named by its text.
class StatusCaption : public QLabel, public AccessibleControl {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QAccessible::Role accessibleRole() const override { return QAccessible::StatusBar; }
    QString accessibleNameNow() const override { return text(); }
    bool hasPressAction() const override { return false; }
};

// The main window: a fixed 640 x 450 face with hotspots over its painted buttons, darkened
// overlays, lamps, the status area and the hidden reply field. It holds the controls; what they
// do belongs to the subsystems that are handed this window.
class Pallix : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 640;
    static constexpr int kClientHeight = 450;
    static constexpr int kLetters = 15;

    explicit Pallix(EventPump& pump);
    ~Pallix() override;

    // Timers.
    DesignTimer tmr_ProfSelAni;  // selector prompt, 500 ms
    DesignTimer Timer1;          // blinks Image18 during an upload, 150 ms

    // Controls, front to back.
    ReplyField* Text1;
    ImageControl* img_Stealth;
    ImageControl* img_VEEPROM_SEL;
    ImageControl* img_DefSet_SEL;
    QLabel* lbl_Test;
    QLabel* lbl_Shadow;
    ImageControl* img_TestBG;
    QLabel* lbl_LixBin;
    LineControl* Line2;
    LineControl* Line1;
    ImageControl* img_LixDark;
    ImageControl* img_balloon;
    ImageControl* img_ExitDark;
    ShapeControl* shp_DefSet;
    ShapeControl* shp_VEEPROM;
    ImageControl* img_DefSetDark;
    std::array<ImageControl*, kLetters> img_PSDark;
    std::array<ImageControl*, kLetters> imgPS;
    ImageControl* Image20;
    ImageControl* img_CustMode;
    ImageControl* img_PXMode;
    ShapeControl* shp_PX;
    ShapeControl* shp_Cust;
    ImageControl* Image19;
    ImageControl* Image18;
    QLabel* lbl_CSelect;
    ShapeControl* shp_Progress;
    StatusCaption* Label1;
    ImageControl* img_LaunchDark;
    ImageControl* img_UploadDark;
    ImageControl* img_EditDark;
    ImageControl* imgLaunch;
    ImageControl* Image2;
    ImageControl* Image1;
    ImageControl* img_ProfSelDark;
    QLabel* lbl_DefSet;
    ImageControl* img_StealthDark;
    ShapeControl* shp_Stealth;

    // The key-set lamps: custom codeset mode lit (customMode 1) or the device's own set (0).
    void showKeySet(short customMode);

    // The face's drawing that the window shows on its screen.
    QPixmap face() const { return face_.forRatio(devicePixelRatio()); }

    // The status caption: the connection state that the rest of the program reads.
    QString status() const;
    void setStatus(const QString& caption);

signals:
    // Every change of the status caption, in order.
    void statusChanged(const QString& caption);

public:
    // Window events, handled by the main window's controller.
    std::function<void()> onActivate;
    std::function<void(QCloseEvent*)> onClose;
    // Whether an exchange with the device runs: the controls that it holds off are unavailable.
    std::function<bool()> exchangeRunning;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Names the controls for assistive technology and tells it which are decoration.
    void describeControls();
    // Tells assistive technology that the controls' states may have changed.
    void tellStates();

    ArtPicture face_;
};

// The status captions (values of Label1).
namespace status {
inline const QString kConnecting = QStringLiteral("Connecting");
inline const QString kAttempt = QStringLiteral("Connection Attempt #");
inline const QString kReady = QStringLiteral("Pallix Ready");
inline const QString kFailed = QStringLiteral("Connection Failed");
inline const QString kUploading = QStringLiteral("Uploading Codes");
inline const QString kFinished = QStringLiteral("Programming Finished");
}  // namespace status

// Colours of the face.
namespace colours {
inline const QColor kLampOff{0, 96, 0};
inline const QColor kLampOn{0, 255, 0};
inline const QColor kLampOnBlue30{0, 255, 30};
inline const QColor kPureGreen{0, 255, 0};
inline const QColor kRed{255, 0, 0};
}  // namespace colours

// Places a window: centred horizontally, and vertically within the screen height less 435 twips.
// Measures in twips (15 per pixel). Returns (left, top).
QPointF centerFormPosition(double screenWidth, double screenHeight, double windowWidth,
                           double windowHeight);
void CenterForm(QWidget& form);

}  // namespace pallix
