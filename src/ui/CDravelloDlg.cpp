#include "ui/CDravelloDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QUrl>

#include "batch/ConvertWorker.h"
#include "list/FolderScan.h"
#include "list/ListRules.h"
#include "run/OutputLayout.h"
#include "run/RunSettings.h"
#include "ui/CAboutDlg.h"
#include "ui/DesktopShell.h"
#include "ui/DialogUnits.h"
#include "ui/EngineFailureText.h"
#include "ui/MainBackground.h"
#include "ui/MessagePresenter.h"
#include "ui/PlatformWindow.h"
#include "ui/Resources.h"
#include "ui/UiFont.h"
#include "ui/UiTexts.h"

namespace dravello {

namespace {

// A failed row's tooltip: why, in the interface's language, then the worker's own words.
// `suite` is the run's office suite.
QString FailureTip(const DocumentResult& result, int suite) {
    if (result.reason == FailureReason::EngineCannotStart) {
        const QString why = EngineCannotStartReason(result.path, suite);
        if (!why.isEmpty()) return why + u'\n' + result.error;
    }
    static const struct {
        FailureReason reason;
        QString UiTexts::*sentence;
    } kReasons[] = {
        {FailureReason::PasswordProtected, &UiTexts::passwordReason},
        {FailureReason::NotItsKind, &UiTexts::notItsKindReason},
        {FailureReason::Unreadable, &UiTexts::unreadableReason},
        {FailureReason::NotFound, &UiTexts::notFoundReason},
        {FailureReason::NotAFile, &UiTexts::notAFileReason},
        {FailureReason::ExportFailed, &UiTexts::exportFailedReason},
        {FailureReason::TimedOut, &UiTexts::timedOutReason},
        {FailureReason::EngineStopped, &UiTexts::engineStoppedReason},
        {FailureReason::Machine, &UiTexts::machineReason},
        {FailureReason::TooLarge, &UiTexts::tooLargeReason},
        {FailureReason::NoFamily, &UiTexts::noFamilyReason},
        {FailureReason::RenderFailed, &UiTexts::renderFailedReason},
        {FailureReason::ImagesNotSaved, &UiTexts::imagesNotSavedReason},
        {FailureReason::Stopped, &UiTexts::stoppedReason},
    };
    for (const auto& row : kReasons)
        if (row.reason == result.reason) return TheUiTexts().*row.sentence + u'\n' + result.error;
    return result.error;
}

constexpr QSize kClientSize(640, 600);
constexpr int kDialogFontPoints = 9;
constexpr int kPathColumn = 0;
constexpr int kStatusColumn = 1;
constexpr int kTimerPeriodMs = 1000;
// Where a row keeps its document's path as the program uses it.
constexpr int kPathRole = Qt::UserRole;

// The controls a run disables, and enables again at its end, in this order: the add,
// remove and clear buttons, start, the output directory buttons, the sizes and the format.
// The suite box, the about and website buttons and the list stay usable.
constexpr const char* kLockedControls[] = {
    "addFilesButton",  "removeFileButton", "clearListButton", "startButton",
    "changeDirButton", "openDirButton",    "addFolderButton", "largeButton",
    "mediumButton",    "smallButton",      "formatBox",
};

// The size buttons in the order of m_sizeButtons; the capture takes the checked one.
constexpr struct {
    const char* name;
    SizeButton button;
} kSizeButtons[] = {
    {"largeButton", SizeButton::Large},
    {"mediumButton", SizeButton::Medium},
    {"smallButton", SizeButton::Small},
};

enum class Kind { Button, List, Label, Radio, Edit, Combo, Group };

// The window's controls in tab order (and stacking order), placed in dialog units.
struct ControlRow {
    int id;
    Kind kind;
    const char* name;         // object name
    QString UiTexts::*text;   // caption, or none
    int x, y, width, height;  // dialog units
};

const ControlRow kControls[] = {
    {1000, Kind::Button, "addFilesButton", &UiTexts::addFilesText, 343, 172, 50, 21},
    {1002, Kind::List, "documentList", nullptr, 7, 79, 305, 273},
    {1003, Kind::Button, "removeFileButton", &UiTexts::removeFileText, 343, 222, 50, 21},
    {1004, Kind::Button, "clearListButton", &UiTexts::clearListText, 343, 247, 50, 21},
    {1005, Kind::Button, "startButton", &UiTexts::startText, 343, 272, 50, 21},
    {1006, Kind::Button, "aboutUsButton", &UiTexts::aboutUsText, 343, 297, 50, 21},
    {1008, Kind::Button, "changeDirButton", &UiTexts::changeDirText, 209, 358, 50, 14},
    {1018, Kind::Label, "imageSizeLabel", &UiTexts::imageSizeLabel, 331, 140, 35, 8},
    {1009, Kind::Radio, "largeButton", &UiTexts::largeText, 331, 152, 23, 10},
    {1010, Kind::Radio, "mediumButton", &UiTexts::mediumText, 360, 152, 23, 10},
    {1011, Kind::Radio, "smallButton", &UiTexts::smallText, 389, 152, 23, 10},
    {1020, Kind::Label, "outputDirLabel", &UiTexts::outputDirLabel, 7, 362, 35, 8},
    {1012, Kind::Edit, "outputDirBox", nullptr, 44, 359, 160, 14},
    {1013, Kind::Button, "openDirButton", &UiTexts::openDirText, 262, 358, 50, 14},
    {1014, Kind::Button, "websiteButton", &UiTexts::websiteText, 343, 376, 50, 14},
    {1017, Kind::Combo, "formatBox", nullptr, 372, 122, 30, 30},
    {1019, Kind::Label, "imageFormatLabel", &UiTexts::imageFormatLabel, 332, 125, 35, 8},
    {-1, Kind::Group, "settingsGroup", &UiTexts::settingsGroupTitle, 323, 77, 95, 89},
    {1022, Kind::Combo, "suiteBox", nullptr, 331, 103, 72, 30},
    {-1, Kind::Label, "suiteLabel", &UiTexts::suiteLabel, 331, 92, 35, 8},
    {1023, Kind::Button, "addFolderButton", &UiTexts::addFolderText, 343, 197, 50, 21},
};

QWidget* CreateControl(const ControlRow& row, QWidget* parent) {
    const QString text = row.text ? TheUiTexts().*row.text : QString();
    switch (row.kind) {
        case Kind::Button:
            return new QPushButton(text, parent);
        case Kind::List:
            return new QTableWidget(0, 2, parent);
        case Kind::Label:
            return new QLabel(text, parent);
        case Kind::Radio: {
            auto* radio = new QRadioButton(text, parent);
            radio->setFocusPolicy(Qt::ClickFocus);  // no tab stop
            return radio;
        }
        case Kind::Edit:
            return new QLineEdit(parent);
        case Kind::Combo:
            return new QComboBox(parent);
        case Kind::Group:
            return new QGroupBox(text, parent);
    }
    return nullptr;
}

// A combo box's layout height is that of its open list; closed it is one line high, and at
// least as wide as its longest item needs in this style.
void FitComboBox(QComboBox* box) {
    const QSize hint = box->sizeHint();
    box->resize(qMax(box->width(), hint.width()), hint.height());
}

// A label or radio button at least as wide as its text in the face used: "版本选择：" with
// its full-width colon is wider than its place in the layout (nothing stands to its right),
// and a radio button's indicator and character may be wider than its place in a wide face
// (the next one stands further off).
void FitLabel(QWidget* label) {
    label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
}

// The output box at least as high as a line of its text needs in the face used (it stays
// centred on its row), and starting right of its label, however wide the label's text made
// it.
void FitEditBox(QLineEdit* box, const QWidget* label) {
    constexpr int kGap = 3;
    QRect place = box->geometry();
    const int height = qMax(place.height(), box->sizeHint().height());
    place.setTop(place.center().y() - height / 2);
    place.setHeight(height);
    place.setLeft(qMax(place.left(), label->geometry().right() + kGap));
    box->setGeometry(place);
}

// Closes the menus, boxes and dialogs open over `window`, innermost first, as if the user
// had cancelled each: a box asked for by the worker, the exit question, the about box, a file
// dialog. Their event loops end once the handler that called this returns to them.
void CloseOpenBoxes(QWidget* window) {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup) break;  // it would not close
    }
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == window) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal) break;  // it would not close
    }
}

QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// The local file names of a drop, as the file manager names them (no trailing separator).
QStringList DroppedNames(const QMimeData* mime) {
    QStringList names;
    if (!mime || !mime->hasUrls()) return names;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        QString name = url.toLocalFile();
        while (name.size() > 1 && name.endsWith(u'/')) name.chop(1);
        names << name;
    }
    return names;
}

}  // namespace

CDravelloDlg::CDravelloDlg(MessagePresenter& presenter, DesktopShell& shell, QWidget* parent)
    : QDialog(parent),
      m_presenter(presenter),
      m_shell(shell),
      m_logo(LogoImage()),
      m_messages(presenter, this) {
    UiTexts& texts = TheUiTexts();
    texts.fontFace = ChineseUiFontFamily();

    setWindowTitle(texts.windowTitle);
    setWindowIcon(ApplicationIcon());
    // The program's only top-level window: a normal application window, since window
    // managers take a dialog for a transient box and offer no minimise button for it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    setFont(QFont(texts.fontFace, kDialogFontPoints));
    setAcceptDrops(true);

    createControls();

    // The about entry of the window menu, and the shell's own drops where it has them.
    AddAboutEntry(this, texts.aboutMenuText, [this] { OnShowAbout(); });
    AcceptShellDrops(this, [this](const QStringList& names) {
        if (!isRunning()) OnDropFiles(names);
    });

    m_timer.setInterval(kTimerPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CDravelloDlg::OnTimer);
    m_messages.install();
}

CDravelloDlg::~CDravelloDlg() {
    stopRun();
}

void CDravelloDlg::createControls() {
    const UiTexts& texts = TheUiTexts();
    QWidget* group = nullptr;
    QWidget* first = nullptr;
    for (const ControlRow& row : kControls) {
        QWidget* control = CreateControl(row, this);
        control->setObjectName(QString::fromLatin1(row.name));
        control->setGeometry(DialogUnitsToPixels(row.x, row.y, row.width, row.height));
        if (row.kind == Kind::Label || row.kind == Kind::Radio) FitLabel(control);
        if (row.kind == Kind::Group) group = control;
        if (!first) first = control;
    }
    // The group box frames controls that come before it in the stacking order.
    group->lower();

    m_documentList = findChild<QTableWidget*>(QStringLiteral("documentList"));
    m_outputDir = findChild<QLineEdit*>(QStringLiteral("outputDirBox"));
    m_formatBox = findChild<QComboBox*>(QStringLiteral("formatBox"));
    m_suiteBox = findChild<QComboBox*>(QStringLiteral("suiteBox"));
    for (const auto& size : kSizeButtons)
        m_sizeButtons.push_back(findChild<QRadioButton*>(QString::fromLatin1(size.name)));

    // The document list: two columns of 85 % and 15 % of its client width, grid lines,
    // whole rows selected, several rows at once, movable header sections.
    const int listWidth = m_documentList->contentsRect().width();
    m_documentList->setHorizontalHeaderLabels({texts.pathColumnTitle, texts.statusColumnTitle});
    m_documentList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_documentList->horizontalHeader()->setStretchLastSection(false);
    m_documentList->horizontalHeader()->setSectionsMovable(true);
    m_documentList->setColumnWidth(kPathColumn, listWidth * 85 / 100);
    m_documentList->setColumnWidth(kStatusColumn, listWidth * 15 / 100);
    m_documentList->verticalHeader()->hide();
    m_documentList->verticalHeader()->setDefaultSectionSize(m_documentList->fontMetrics().height() +
                                                            4);
    m_documentList->setShowGrid(true);
    m_documentList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_documentList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_documentList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_documentList->setWordWrap(false);
    m_documentList->setAcceptDrops(false);

    // The output directory starts as the current directory; only "修改目录" changes it.
    m_outputDir->setReadOnly(true);
    m_outputDir->setAcceptDrops(false);
    FitEditBox(m_outputDir, findChild<QLabel*>(QStringLiteral("outputDirLabel")));
    setOutputDir(QDir::currentPath());

    m_sizeButtons[1]->setChecked(true);

    // The format box sorts its items ("BMP", "JPG", "PNG"); the second is "JPG".
    QStringList formats = texts.formatItems;
    formats.sort();
    m_formatBox->addItems(formats);
    m_formatBox->setCurrentIndex(1);
    m_suiteBox->addItems(texts.suiteItems);
    m_suiteBox->setCurrentIndex(0);
    for (QComboBox* box : {m_formatBox, m_suiteBox}) FitComboBox(box);

    const struct {
        const char* name;
        void (CDravelloDlg::*handler)();
    } clicks[] = {
        {"addFilesButton", &CDravelloDlg::OnAddFiles},
        {"addFolderButton", &CDravelloDlg::OnAddFolder},
        {"removeFileButton", &CDravelloDlg::OnRemoveFile},
        {"clearListButton", &CDravelloDlg::OnClearList},
        {"aboutUsButton", &CDravelloDlg::OnShowAbout},
        {"changeDirButton", &CDravelloDlg::OnChangeOutputDir},
        {"openDirButton", &CDravelloDlg::OnOpenOutputDir},
        {"websiteButton", &CDravelloDlg::OnVisitWebsite},
        {"startButton", &CDravelloDlg::OnStartConversion},
    };
    for (const auto& click : clicks) {
        auto* button = findChild<QPushButton*>(QString::fromLatin1(click.name));
        connect(button, &QPushButton::clicked, this, click.handler);
    }

    for (const char* name : kLockedControls)
        m_lockedControls.push_back(findChild<QWidget*>(QString::fromLatin1(name)));

    // The focus starts on "添加文件", the first control.
    first->setFocus();
}

QStringList CDravelloDlg::listedPaths() const {
    QStringList paths;
    for (int row = 0; row < m_documentList->rowCount(); ++row)
        paths << m_documentList->item(row, kPathColumn)->data(kPathRole).toString();
    return paths;
}

void CDravelloDlg::AddDocumentPath(const QString& path) {
    if (IsPathListed(listedPaths(), path)) return;
    m_documentList->insertRow(0);
    // The row shows the path in the system's own form ("C:\资料\a.doc" on Windows) and
    // keeps it as it came for the run.
    QTableWidgetItem* item = ReadOnlyItem(QDir::toNativeSeparators(path));
    item->setData(kPathRole, path);
    m_documentList->setItem(0, kPathColumn, item);
    m_documentList->setItem(0, kStatusColumn, ReadOnlyItem(TheUiTexts().pendingStatus));
}

void CDravelloDlg::OnAddFiles() {
    const UiTexts& texts = TheUiTexts();
    for (const QString& path : m_shell.openFileNames(this, texts.fileFilter, texts.filePatterns))
        AddDocumentPath(path);
}

QString CDravelloDlg::BrowseForDocumentFolder() {
    return m_shell.browseForFolder(this, TheUiTexts().documentFolderTitle);
}

void CDravelloDlg::OnAddFolder() {
    const QString folder = BrowseForDocumentFolder();
    if (folder.isEmpty()) return;
    QStringList found;
    ScanFolderForDocuments(folder, found);
    for (const QString& path : found) AddDocumentPath(path);
}

void CDravelloDlg::OnDropFiles(const QStringList& names) {
    // Refused during a run, like the add buttons: a new top row would shift the rows whose
    // positions the run reports.
    if (isRunning()) return;
    for (const QString& name : names)
        if (IsDroppableDocumentName(name)) AddDocumentPath(name);
}

void CDravelloDlg::OnRemoveFile() {
    const UiTexts& texts = TheUiTexts();
    int topRow = -1;
    for (const QModelIndex& index : m_documentList->selectionModel()->selectedIndexes())
        if (topRow < 0 || index.row() < topRow) topRow = index.row();
    if (topRow < 0) {
        m_presenter.information(this, texts.selectOneMessage);
        return;
    }
    if (!m_presenter.question(this, texts.confirmRemoveMessage,
                              MessagePresenter::Question::OkCancel))
        return;
    m_documentList->removeRow(topRow);
    m_presenter.information(this, texts.removedMessage);
}

void CDravelloDlg::OnClearList() {
    const UiTexts& texts = TheUiTexts();
    if (m_documentList->rowCount() == 0) {
        m_presenter.information(this, texts.nothingToClearMessage);
        return;
    }
    if (!m_presenter.question(this, texts.confirmClearMessage,
                              MessagePresenter::Question::OkCancel))
        return;
    m_documentList->setRowCount(0);
    m_presenter.information(this, texts.clearedMessage);
}

void CDravelloDlg::OnChangeOutputDir() {
    const QString folder = m_shell.browseForFolder(this, TheUiTexts().outputFolderTitle);
    if (!folder.isEmpty()) setOutputDir(folder);
}

void CDravelloDlg::setOutputDir(const QString& folder) {
    m_outputDirPath = folder;
    m_outputDir->setText(QDir::toNativeSeparators(folder));
    // The whole path where the box shows only a part of it.
    m_outputDir->setToolTip(m_outputDir->text());
}

void CDravelloDlg::OnOpenOutputDir() {
    m_shell.open(m_outputDirPath);
}

void CDravelloDlg::OnConfirmExit() {
    if (m_closing) return;  // ending already: no question while the run stops
    if (!m_presenter.question(this, TheUiTexts().confirmExitMessage,
                              MessagePresenter::Question::YesNo))
        return;
    CloseWithoutQuestion();
}

void CDravelloDlg::CloseWithoutQuestion() {
    // A second request while the first is handled (inside its wait for the worker) finds
    // the stop under way and leaves it to finish.
    if (m_closing) return;
    CloseOpenBoxes(this);
    stopRun();
    QDialog::reject();
}

void CDravelloDlg::reject() {
    OnConfirmExit();
}

void CDravelloDlg::OnShowAbout() {
    // Modal over this window; it deletes itself when it closes.
    auto* about = new CAboutDlg(m_shell, this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void CDravelloDlg::OnVisitWebsite() {
    m_shell.open(TheUiTexts().websiteUrl);
}

void CDravelloDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintMainBackground(painter, size(), TheUiTexts().fontFace, m_logo, controlRects());
    m_indicator.paint(painter, size());
}

std::vector<QRect> CDravelloDlg::controlRects() const {
    std::vector<QRect> rects;
    for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) rects.push_back(child->geometry());
    return rects;
}

void CDravelloDlg::keyPressEvent(QKeyEvent* event) {
    // Enter reaches the window only from a control that does not take it (a focused push
    // button clicks itself): it would otherwise end the program without a question.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (enter && plain) {
        OnConfirmExit();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDravelloDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!isRunning() && !DroppedNames(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CDravelloDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (!isRunning() && !DroppedNames(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CDravelloDlg::dropEvent(QDropEvent* event) {
    const QStringList names = DroppedNames(event->mimeData());
    if (isRunning() || names.isEmpty()) return;
    event->acceptProposedAction();
    OnDropFiles(names);
}

SizeButton CDravelloDlg::checkedSizeButton() const {
    for (std::size_t i = 0; i < m_sizeButtons.size(); ++i)
        if (m_sizeButtons[i]->isChecked()) return kSizeButtons[i].button;
    return SizeButton::None;
}

void CDravelloDlg::setLockedControlsEnabled(bool enabled) {
    for (QWidget* control : m_lockedControls) control->setEnabled(enabled);
}

void CDravelloDlg::OnStartConversion() {
    const UiTexts& texts = TheUiTexts();
    const int rows = m_documentList->rowCount();
    if (rows == 0) {
        m_presenter.information(this, texts.nothingToConvertMessage);
        return;
    }
    for (int row = 0; row < rows; ++row) {
        QTableWidgetItem* status = m_documentList->item(row, kStatusColumn);
        status->setText(texts.pendingStatus);
        status->setToolTip(QString());
    }
    setLockedControlsEnabled(false);

    RunSettings& settings = TheRunSettings();
    const RunCaptureInput input{listedPaths(), checkedSizeButton(), m_formatBox->currentText(),
                                m_suiteBox->currentText(), m_outputDirPath};
    CaptureRunSettings(settings, input, RunFolderNameNow());
    CreateRunFolder(settings.runFolder);
    // The window's runs take only what the rest of the desktop leaves of the processor.
    settings.workPriority = WorkPriority::Idle;

    m_timer.start();
    m_worker = new ConvertWorker(settings, this);
    m_worker->start();
}

void CDravelloDlg::OnTimer() {
    m_indicator.tick();
    update(ProgressIndicator::Area(size()));
}

void CDravelloDlg::OnConvertProgress(int index, const DocumentResult& result) {
    if (m_closing) return;
    if (index >= 0) {
        // A converted document shows "完成"; a failed one "失败", with the reason as its tip.
        QTableWidgetItem* status = m_documentList->item(index, kStatusColumn);
        const bool converted = result.status == DocumentResult::Status::Converted;
        if (status) {
            status->setText(converted ? TheUiTexts().doneStatus : TheUiTexts().failedStatus);
            status->setToolTip(converted ? QString()
                                         : FailureTip(result, TheRunSettings().officeSuite));
        }
        m_indicator.restart();
        return;
    }
    setLockedControlsEnabled(true);
    m_timer.stop();
    m_indicator.hide();
    update(ProgressIndicator::Area(size()));
    releaseWorker();
}

bool CDravelloDlg::event(QEvent* event) {
    if (event->type() == ConvertProgressEvent::eventType()) {
        const auto* progress = static_cast<ConvertProgressEvent*>(event);
        OnConvertProgress(progress->index(), progress->result());
        return true;
    }
    return QDialog::event(event);
}

void CDravelloDlg::stopRun() {
    m_closing = true;
    m_messages.uninstall();
    if (!m_worker) return;
    m_timer.stop();
    m_worker->requestStop();
    // Keep handling events while waiting: a box the worker asked for just before is
    // answered at once by the closed channel instead of blocking both threads. The worker
    // never waits for this thread: the channel has let it go, even from a box that is
    // still open below this call.
    while (!m_worker->wait(20)) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    releaseWorker();
}

void CDravelloDlg::releaseWorker() {
    if (!m_worker) return;
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}

}  // namespace dravello
