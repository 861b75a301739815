#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "TestSupport.h"

namespace dravello::test {

// A document written by tests/fixtures/make-fixtures into BUILD/fixtures.
inline QString FixturePath(const char* name) {
    return ProgramPath(QStringLiteral("../fixtures/")) + QString::fromUtf8(name);
}

// The page count of a PDF (pdfinfo), or -1 when there is no readable PDF.
inline int PdfPageCount(const QString& pdf) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {pdf});
    if (!pdfinfo.waitForFinished(30'000) || pdfinfo.exitCode() != 0) return -1;
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The first page's size as pdfinfo gives it ("595.304 x 841.89 pts (A4)"), or empty.
inline QString PdfPageSize(const QString& pdf) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {pdf});
    if (!pdfinfo.waitForFinished(30'000) || pdfinfo.exitCode() != 0) return {};
    const auto match = QRegularExpression(QStringLiteral("Page size:\\s+([^\\n]+)"))
                           .match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

}  // namespace dravello::test
