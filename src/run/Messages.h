#pragma once

#include <QString>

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

}  // namespace dravello::Messages
