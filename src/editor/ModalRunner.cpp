#include "ModalRunner.h"

namespace pallix {

void ModalRunner::exec(QWidget& window) {
    ++shown;
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.activateWindow();
    if (!answers.empty()) {
        const Answer answer = std::move(answers.front());
        answers.pop_front();
        answer(window);
        if (window.isVisible()) window.close();
        // A window that refuses to close would leave the caller waiting for a user.
        if (window.isVisible()) window.hide();
        return;
    }
    pump_.runUntil([&window] { return !window.isVisible(); }, std::nullopt);
}

}  // namespace pallix
