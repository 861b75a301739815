#include "ui/UiFont.h"

namespace dravello {

QStringList PlatformChineseUiFaces() {
    return {};
}

}  // namespace dravello
