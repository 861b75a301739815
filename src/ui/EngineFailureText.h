#pragma once

#include <QString>

namespace dravello {

// The first line of the tooltip of a row whose office engine could not start, for the
// document `path` of a run with the suite `suite`. On Linux the one engine's own sentence
// (LibreOffice); on Windows the message of the document's family in the chosen suite, the one
// its box showed ("无法启动MS-Word!").
QString EngineCannotStartReason(const QString& path, int suite);

}  // namespace dravello
