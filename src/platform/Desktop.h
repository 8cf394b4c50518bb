#pragma once

#include <QString>

namespace pallix {

// The application's title: the main window's caption and the title of every message box that
// gives none of its own.
inline const QString kAppTitle = QStringLiteral("Pallix Uploader 3.0");

// What the program takes from the desktop for talking to the user and for ending.
// Tests use a recording fake, so that no test ever blocks on a modal box or ends its process.
class Desktop {
public:
    enum class Icon { None, Information, Warning, Critical };

    virtual ~Desktop() = default;

    // The system beep: the sound of a refused action.
    virtual void beep() = 0;

    // A modal message box with one OK button. An empty title shows the application's title.
    virtual void message(const QString& text, Icon icon = Icon::None,
                         const QString& title = {}) = 0;

    // The screen's mouse pointer: the hourglass while `busy`, else the default arrow.
    virtual void setWaitCursor(bool busy) = 0;

    // Ends the program at once: no closing handler runs and nothing is saved.
    [[noreturn]] virtual void endProgram() = 0;
};

// Message boxes, QApplication::beep and an immediate process exit.
class QtDesktop : public Desktop {
public:
    void beep() override;
    void message(const QString& text, Icon icon, const QString& title) override;
    void setWaitCursor(bool busy) override;
    [[noreturn]] void endProgram() override;
};

}  // namespace pallix
