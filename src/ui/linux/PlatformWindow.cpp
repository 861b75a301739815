#include "ui/PlatformWindow.h"

#include <QAction>
#include <QWidget>

namespace dravello {

void AddAboutEntry(QWidget* window, const QString& text, std::function<void()> open) {
    auto* aboutAction = new QAction(text, window);
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    QObject::connect(aboutAction, &QAction::triggered, window, std::move(open));
    window->addAction(aboutAction);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void AcceptShellDrops(QWidget*, std::function<void(const QStringList&)>) {}

}  // namespace dravello
