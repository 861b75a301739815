#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "run/RunSettings.h"
#include "ui/ProgressIndicator.h"
#include "ui/WindowMessageChannel.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace dravello {

class ConvertWorker;
class DesktopShell;
class MessagePresenter;
struct DocumentResult;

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
    // The paths of the rows, top to bottom, as they were added (column 0 shows each in the
    // system's own form).
    QStringList listedPaths() const;
    // Between the start of a run and its end-of-run report.
    bool isRunning() const { return m_worker != nullptr; }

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
    // Ends the window without the exit question (the process was told to terminate): the
    // boxes and dialogs open over it are closed as if cancelled, a run in progress is
    // stopped first. Once the window is ending, a further call changes nothing.
    void CloseWithoutQuestion();
    void OnShowAbout();
    void OnVisitWebsite();
    // Run control: start a run of every listed document, animate the indicator once a
    // second, and mark each reported document (index -1: the run is over).
    void OnStartConversion();
    void OnTimer();
    void OnConvertProgress(int index, const DocumentResult& result);
    // Esc, the close box and the window manager's close command ask before closing.
    void reject() override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createControls();
    QString BrowseForDocumentFolder();
    SizeButton checkedSizeButton() const;
    void setLockedControlsEnabled(bool enabled);
    // Where the window's controls are: the painted lines end before them.
    std::vector<QRect> controlRects() const;
    // The output directory of the next run, shown in the system's own form.
    void setOutputDir(const QString& folder);
    // Ends a run in progress for good: no more boxes, the worker stopped and waited for.
    void stopRun();
    void releaseWorker();

    MessagePresenter& m_presenter;
    DesktopShell& m_shell;
    QImage m_logo;
    QTableWidget* m_documentList = nullptr;
    QLineEdit* m_outputDir = nullptr;
    QString m_outputDirPath;  // what m_outputDir shows, as the program uses it
    QComboBox* m_formatBox = nullptr;
    QComboBox* m_suiteBox = nullptr;
    std::vector<QRadioButton*> m_sizeButtons;
    std::vector<QWidget*> m_lockedControls;  // disabled during a run, in this order
    ProgressIndicator m_indicator;
    QTimer m_timer;
    WindowMessageChannel m_messages;
    ConvertWorker* m_worker = nullptr;  // the run in progress
    bool m_closing = false;             // the window is ending: no more reports or boxes
};

}  // namespace dravello
