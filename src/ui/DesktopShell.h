#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace dravello {

// The desktop's file dialogs, folder pickers and launcher, behind one seam so that tests
// supply the chosen paths and no browser or file manager is started.
class DesktopShell {
  public:
    virtual ~DesktopShell() = default;
    // The files picked in an open-file dialog (several allowed); empty when cancelled.
    // `filterText` is the filter shown in the type box, `patterns` what it matches.
    virtual QStringList openFileNames(QWidget* parent, const QString& filterText,
                                      const QStringList& patterns) = 0;
    // A folder picked in a folder picker titled `title`; empty when cancelled.
    virtual QString browseForFolder(QWidget* parent, const QString& title) = 0;
    // Opens an address (a web page, or a folder in the file manager); failures are silent.
    virtual void open(const QString& urlOrPath) = 0;
};

}  // namespace dravello
