#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "ui/ProgressIndicator.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace dravello {

class DesktopShell;
class MessagePresenter;

// The main window: the document list, the settings of a run, the buttons that drive the
// list and the run, and the painted background. Message boxes and file dialogs go through
// the presenter and the shell it is given.
class CDravelloDlg final : public QDialog {
    Q_OBJECT
public:
    CDravelloDlg(MessagePresenter& presenter, DesktopShell& shell, QWidget* parent = nullptr);
    ~CDravelloDlg() override;

    // The add step of every route: a path some row already holds is skipped, any other
    // becomes the new top row, pending.
    void AddDocumentPath(const QString& path);
    // Column 0 of every row, top to bottom.
    QStringList listedPaths() const;

public slots:
    void OnAddFiles();
    void OnAddFolder();
    void OnRemoveFile();
    void OnClearList();
    // Dropped names, in drop order: only names ending in "doc" or "docx" are added.
    void OnDropFiles(const QStringList& names);
    void OnChangeOutputDir();
    void OnOpenOutputDir();
    void OnConfirmExit();
    void OnShowAbout();
    void OnVisitWebsite();
    // Esc, the close box and the window manager's close command ask before closing.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createControls();
    QString BrowseForDocumentFolder();

    MessagePresenter& m_presenter;
    DesktopShell& m_shell;
    QImage m_logo;
    QTableWidget* m_documentList = nullptr;
    QLineEdit* m_outputDir = nullptr;
    QComboBox* m_formatBox = nullptr;
    QComboBox* m_suiteBox = nullptr;
    std::vector<QRadioButton*> m_sizeButtons;
    ProgressIndicator m_indicator;
};

}  // namespace dravello
