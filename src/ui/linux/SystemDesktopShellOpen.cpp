#include <QDesktopServices>
#include <QUrl>

#include "ui/SystemDesktopShell.h"

namespace dravello {

void SystemDesktopShell::open(const QString& urlOrPath) {
    const QUrl url =
        QUrl(urlOrPath).scheme().isEmpty() ? QUrl::fromLocalFile(urlOrPath) : QUrl(urlOrPath);
    QDesktopServices::openUrl(url);
}

}  // namespace dravello
