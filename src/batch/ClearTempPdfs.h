#pragma once

#include <QString>

namespace dravello {

// Deletes every file directly inside `folder` whose name matches "*.pdf"
// (case-insensitive); folders are neither deleted nor entered. Failures are ignored.
void ClearTempPdfs(const QString& folder);

}  // namespace dravello
