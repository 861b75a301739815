#pragma once

#include <QString>

#include "run/OutputLayout.h"

// The messages the pipeline raises for the user, word for word.
namespace dravello::Messages {

inline QString ImageSaveFailed() { return QStringLiteral("Image save failed!"); }

// Start-up failures of the office applications, by family and suite.
inline QString CannotStartMsWord() { return QStringLiteral("无法启动MS-Word!"); }
inline QString CannotStartMsExcel() { return QStringLiteral("无法启动MS-Excel!"); }
inline QString CannotStartMsPpt() { return QStringLiteral("无法启动MS-PPT!"); }
inline QString CannotStartWpsWord() { return QStringLiteral("无法启动WPS-Word!"); }
inline QString CannotStartWpsExcel() { return QStringLiteral("无法启动WPS-Excel!"); }
inline QString CannotStartWpsPpt() { return QStringLiteral("无法启动WPS-PPT!"); }

// The start-up failure message of the application of `family` in `suite` (0 Microsoft
// Office, 1 WPS); empty for a document of no family or no such suite.
inline QString CannotStart(ExportFamily family, int suite) {
    static const struct {
        ExportFamily family;
        QString (*bySuite[2])();
    } kRows[] = {
        {ExportFamily::Word, {&CannotStartMsWord, &CannotStartWpsWord}},
        {ExportFamily::Spreadsheet, {&CannotStartMsExcel, &CannotStartWpsExcel}},
        {ExportFamily::Presentation, {&CannotStartMsPpt, &CannotStartWpsPpt}},
    };
    if (suite != 0 && suite != 1) return QString();
    for (const auto& row : kRows)
        if (row.family == family) return row.bySuite[suite]();
    return QString();
}

}  // namespace dravello::Messages
