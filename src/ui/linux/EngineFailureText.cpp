#include "ui/EngineFailureText.h"

#include "ui/UiTexts.h"

namespace dravello {

QString EngineCannotStartReason(const QString&, int) {
    return TheUiTexts().engineCannotStartReason;
}

}  // namespace dravello
