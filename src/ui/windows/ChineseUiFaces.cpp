#include "ui/UiFont.h"

namespace dravello {

QStringList PlatformChineseUiFaces() {
    // The faces of Windows' own Chinese interface: Microsoft YaHei UI since Windows 8 (Microsoft
    // YaHei since Vista), DengXian since Windows 10, SimSun before them; each also under the
    // Chinese name that the font database may list it by.
    return {QStringLiteral("Microsoft YaHei UI"),
            QStringLiteral("Microsoft YaHei"),
            QStringLiteral("微软雅黑"),
            QStringLiteral("DengXian"),
            QStringLiteral("等线"),
            QStringLiteral("SimSun"),
            QStringLiteral("宋体")};
}

}  // namespace dravello
