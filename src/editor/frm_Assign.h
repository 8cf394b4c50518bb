#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "editor/EditorState.h"
#include "face/Controls.h"
#include "keys/KeyPositions.h"
#include "platform/EventPump.h"

class QCloseEvent;

namespace pallix {

class CodesetStore;
class Desktop;
class ModalRunner;
struct LaunchState;

// A label that takes clicks, and from the keyboard Space or Enter while it has the focus, which
// it shows with a frame. To assistive technology a button named by its accessibleName() and
// the text it shows.
class ClickLabel : public QLabel, public AccessibleControl {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent);

    // Whether it shows on: chosen for an assignment, taking the name.
    std::function<bool()> isOn;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleNameNow() const override;
    void addAccessibleState(QAccessible::State& state) const override;
    void accessiblePress() override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};

// An input's label on the board. A label whose key also stands on another input live at the same
// time is framed in the shared-key colour, which is none of the editor's own colours.
class InputLabel : public ClickLabel {
    Q_OBJECT
public:
    using ClickLabel::ClickLabel;

    static const QColor kSharedMark;

    void setShared(bool shared);
    bool shared() const { return shared_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool shared_ = false;
};

// A key of the on-screen keyboard: a raised grey key with its caption, sunken while pressed.
class KeyButton : public QPushButton {
    Q_OBJECT
public:
    KeyButton(const QString& caption, QWidget* parent);

signals:
    // The mouse button was let go over the key (before its click is reported).
    void mouseUp(Qt::MouseButton button, int shift, QPoint position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// What the editor works on, all owned elsewhere.
struct EditorContext {
    EditorState& state;
    CodesetStore& store;  // the current codeset and its files
    LaunchState& launch;  // LaunchDir, scratch of the chooser
    const short& WinVersion;
    EventPump& pump;
    Desktop& desktop;
    ModalRunner& modal;  // shows the launch-target chooser
};

// The key-assignment editor: the board with one label per device input, the on-screen keyboard,
// the codeset's name and letter, Save and Cancel. Assignments go into the current codeset at
// once; Save asks for the launch target and writes the codeset's file.
class frm_Assign : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 640;
    static constexpr int kClientHeight = 450;
    static constexpr int kMaxNameLength = 15;

    explicit frm_Assign(EditorContext context);
    ~frm_Assign() override;

    DesignTimer tmr_blink;  // 200 ms; blinks the selected label or the name field

    std::array<InputLabel*, 72> lbl_key;
    std::array<KeyButton*, keys::kButtons> Command1;
    QPushButton* cmd_Dummy;
    ClickLabel* lblProfileName;
    QLabel* lbl_CurrSet;
    ImageControl* img_Save;
    ImageControl* Image1;

    // Events.
    void Form_Load();
    void lbl_key_Click(int index);
    void tmr_blink_Timer();
    void lblProfileName_Click();
    void Command1_Click(int index);
    void Command1_MouseUp(int index);
    void img_Save_Click();
    void Image1_Click();

    // Whether an input's label is drawn with its colour (opaque) or lets the board show through.
    bool labelOpaque(int input) const;
    QColor nameBackground() const;
    // Whether the last Save wrote the codeset's file.
    bool saved() const { return saved_; }

    static const QColor kNormalColour;   // inputs 0..39
    static const QColor kShiftedColour;  // inputs 40..71
    static const QColor kNameBlink;      // the name field's second phase in name entry

    // The board's drawing that the window shows on its screen.
    QPixmap board() const { return board_.forRatio(devicePixelRatio()); }

protected:
    void paintEvent(QPaintEvent*) override;
    // Escape cancels, as the Cancel button does; Enter clicks the focused key.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setLabelOpaque(int input, bool opaque);
    // Frames the labels of the inputs whose key stands on another input live at the same time,
    // and names those other inputs in their tool-tips.
    void showSharedKeys();
    void setNameBackground(const QColor& colour);
    void showName(const QString& name);

    EditorContext ctx_;
    ArtPicture board_;
    bool saved_ = false;
};

}  // namespace pallix
