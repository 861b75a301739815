#pragma once

#include "ui/DesktopShell.h"

namespace dravello {

// The shell of the running program: Qt's file dialogs and the desktop's launcher (on Windows
// ShellExecuteW, with "explore" for a folder and "open" for a web address; its open() is in the
// platform's folder).
class SystemDesktopShell final : public DesktopShell {
  public:
    QStringList openFileNames(QWidget* parent, const QString& filterText,
                              const QStringList& patterns) override;
    QString browseForFolder(QWidget* parent, const QString& title) override;
    void open(const QString& urlOrPath) override;
};

}  // namespace dravello
