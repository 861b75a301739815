#include "ui/Resources.h"

#include <mutex>

// The pictures are compiled into this static library; registering them by hand keeps the
// linker from dropping them.
static void RegisterDravelloResources() {
    Q_INIT_RESOURCE(dravello);
}

namespace dravello {

namespace {

void EnsureResources() {
    static std::once_flag once;
    std::call_once(once, RegisterDravelloResources);
}

}  // namespace

QImage LogoImage() {
    EnsureResources();
    return QImage(QStringLiteral(":/dravello/logo.png"));
}

QIcon ApplicationIcon() {
    EnsureResources();
    return QIcon(QStringLiteral(":/dravello/dravello.png"));
}

}  // namespace dravello
