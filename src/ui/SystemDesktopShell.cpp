#include "ui/SystemDesktopShell.h"

#include <QFileDialog>

namespace dravello {

QStringList SystemDesktopShell::openFileNames(QWidget* parent, const QString& filterText,
                                              const QStringList& patterns) {
    // The filter only decides what the dialog lists: any name the user types is returned.
    // Qt reads the patterns from the last parentheses; hiding them leaves the type box
    // showing exactly `filterText`.
    const QString filter = filterText + QStringLiteral(" (") + patterns.join(u' ') + u')';
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(filter);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString SystemDesktopShell::browseForFolder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title);
}

}  // namespace dravello
