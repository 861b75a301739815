#include "ui/EngineFailureText.h"

#include "run/Messages.h"
#include "run/OutputLayout.h"

namespace dravello {

QString EngineCannotStartReason(const QString& path, int suite) {
    return Messages::CannotStart(ExportFamilyOf(path), suite);
}

}  // namespace dravello
