#pragma once

#include <QString>
#include <QTextDocument>

namespace pallix {

// A tool-tip that shows `text` (a codeset's name, a path) exactly as it is. Qt shows a tool-tip
// that looks like markup as rich text, which would draw a name such as "<b>X" in bold or load
// the picture of "<img src=...>": such a text is turned into markup that reads as itself.
inline QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

}  // namespace pallix
