#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <optional>

namespace pallix::test {

inline bool pdfTextInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The text of a PDF file as pdftotext (poppler-utils) extracts it; nothing when pdftotext is not
// installed. A file that pdftotext cannot read gives an empty text.
inline std::optional<QString> pdfText(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return std::nullopt;
    QProcess process;
    process.start(tool, {QStringLiteral("-q"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Why a test that reads a PDF's text is skipped.
inline constexpr const char* kNoPdfText =
    "pdftotext (poppler-utils) is not installed, so the PDF's text cannot be read";

}  // namespace pallix::test
