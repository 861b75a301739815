// Run control without the office engine: the empty list, locking and unlocking, refused
// drops, failed rows, and the indicator's painting.

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>

#include "GuiTestSupport.h"
#include "batch/ConvertWorker.h"
#include "run/MessageChannel.h"
#include "run/RunSettings.h"
#include "ui/CDravelloDlg.h"
#include "ui/ProgressIndicator.h"

using namespace dravello;
using namespace dravello::test;

namespace {

const QStringList kLockedInOrder = {"addFilesButton",  "removeFileButton", "clearListButton",
                                    "startButton",     "changeDirButton",  "openDirButton",
                                    "addFolderButton", "largeButton",      "mediumButton",
                                    "smallButton",     "formatBox"};

// Records the order in which watched controls change their enabled state.
class EnabledChanges final : public QObject {
  public:
    QStringList log;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            log << watched->objectName() +
                       (static_cast<QWidget*>(watched)->isEnabled() ? "+" : "-");
        return false;
    }
};

class RunControl : public WindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(output.isValid());
        shell.folderToPick = output.path();
        click("changeDirButton");
    }
    void TearDown() override { ReleaseRunResources(); }

    QTemporaryDir output;
};

TEST_F(RunControl, EmptyListShowsTheMessageAndStartsNothing) {
    click("startButton");
    EXPECT_EQ(presenter.shown, QStringList{"无可转换的文件"});
    EXPECT_FALSE(window.isRunning());
    EXPECT_TRUE(QDir(output.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    for (const QString& name : kLockedInOrder)
        EXPECT_TRUE(window.findChild<QWidget*>(name)->isEnabled()) << name.toStdString();
}

TEST_F(RunControl, ARunLocksTheControlsInOrderRefusesDropsAndMarksFailedRows) {
    // Documents without an export family fail in the worker without the office engine.
    window.AddDocumentPath(QStringLiteral("/nowhere/notes.txt"));
    window.AddDocumentPath(QStringLiteral("/nowhere/data.csv"));
    EnabledChanges changes;
    for (const QString& name : kLockedInOrder)
        window.findChild<QWidget*>(name)->installEventFilter(&changes);

    for (int run = 0; run < 2; ++run) {
        changes.log.clear();
        click("startButton");
        ASSERT_TRUE(window.isRunning());
        // Every row is pending again, also those an earlier run marked.
        EXPECT_EQ(statuses(), QStringList(2, QStringLiteral("待处理")));
        QStringList disabled;
        for (const QString& name : kLockedInOrder) disabled << name + "-";
        EXPECT_EQ(changes.log, disabled);
        for (const char* open : {"suiteBox", "aboutUsButton", "websiteButton", "documentList"})
            EXPECT_TRUE(window.findChild<QWidget*>(open)->isEnabled()) << open;

        // A drop during the run is refused: the rows keep the positions the run reports.
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/nowhere/late.doc"))});
        QDragEnterEvent enter(QPoint(100, 300), Qt::CopyAction, mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        EXPECT_FALSE(enter.isAccepted());
        window.OnDropFiles({QStringLiteral("/nowhere/late.doc")});
        EXPECT_EQ(window.listedPaths().size(), 2);
        delete mime;

        ASSERT_TRUE(WaitUntil([&] { return !window.isRunning(); }, 30000));
        EXPECT_EQ(statuses(), QStringList(2, QStringLiteral("失败")));
        EXPECT_FALSE(list()->item(0, 1)->toolTip().isEmpty());
        QStringList enabled;
        for (const QString& name : kLockedInOrder) enabled << name + "+";
        EXPECT_EQ(changes.log, disabled + enabled);
    }
    EXPECT_TRUE(presenter.shown.isEmpty());  // no box at the end of a run
    const QString runFolder = TheRunSettings().runFolder;
    EXPECT_TRUE(runFolder.startsWith(output.path() + QStringLiteral("/转换结果")));
    EXPECT_TRUE(QFileInfo(runFolder).isDir());
    EXPECT_EQ(TheRunSettings().imageSizeLevel, 2);
    EXPECT_EQ(TheRunSettings().imageExtension, QStringLiteral(".jpg"));
    EXPECT_EQ(TheRunSettings().officeSuite, 0);
}

TEST_F(RunControl, SizeLevelComesFromTheCheckedButtonWhateverItsCaption) {
    // A desktop may decorate captions, with keyboard accelerators for one ("&大").
    window.AddDocumentPath(QStringLiteral("/nowhere/notes.txt"));
    const struct {
        const char* button;
        int level;
    } cases[] = {{"largeButton", 3}, {"mediumButton", 2}, {"smallButton", 1}};
    for (const auto& c : cases) {
        auto* button = window.findChild<QRadioButton*>(QString::fromLatin1(c.button));
        button->setChecked(true);
        button->setText(u'&' + button->text());
        click("startButton");
        ASSERT_TRUE(WaitUntil([&] { return !window.isRunning(); }, 30000));
        EXPECT_EQ(TheRunSettings().imageSizeLevel, c.level) << c.button;
    }
}

TEST_F(RunControl, IndicatorStepsBlackAcrossMagentaSquaresAndIsErasedAtTheEnd) {
    const QSize client = window.size();
    const QRgb black = 0x000000, magenta = 0xFF00FF, grey = 0xF0F0F0;
    const auto squareColours = [&] {
        const QImage grab = window.grab().toImage();
        QList<QRgb> colours;
        for (int i = 0; i < 3; ++i) {
            const QPoint centre = ProgressIndicator::Square(client, i).center();
            colours << PixelAt(grab, centre.x(), centre.y());
        }
        return colours;
    };
    EXPECT_EQ(squareColours(), QList<QRgb>({grey, grey, grey}));  // nothing before a tick
    const QList<QRgb> phases[] = {{black, magenta, magenta},
                                  {magenta, black, magenta},
                                  {magenta, magenta, black},
                                  {black, magenta, magenta}};
    for (const auto& expected : phases) {
        window.OnTimer();
        EXPECT_EQ(squareColours(), expected);
    }
    // The squares sit at (x0 + 5, y0 + 10) with x0 = 75 % of 640 and y0 = 88 % of 600.
    EXPECT_EQ(ProgressIndicator::Square(client, 0), QRect(485, 538, 20, 20));
    EXPECT_EQ(ProgressIndicator::Square(client, 2), QRect(535, 538, 20, 20));

    // A report restarts the phase on the left.
    window.OnConvertProgress(0, DocumentResult{});
    window.OnTimer();
    EXPECT_EQ(squareColours(), phases[0]);

    // "处理中" is drawn right of the squares.
    QImage grab = window.grab().toImage();
    int inked = 0;
    for (int y = 538; y < 558; ++y)
        for (int x = 560; x < 620; ++x) inked += PixelAt(grab, x, y) != grey;
    EXPECT_GT(inked, 20);

    // The end of the run paints the indicator's area over with the background.
    window.OnConvertProgress(-1, DocumentResult{});
    grab = window.grab().toImage();
    const QRect area = ProgressIndicator::Area(client);  // 480, 528 .. 640, 573
    EXPECT_EQ(area, QRect(480, 528, 160, 45));
    int notGrey = 0;
    for (int y = area.top(); y < 570; ++y)  // the website button starts at y 571
        for (int x = area.left(); x <= area.right(); ++x) notGrey += PixelAt(grab, x, y) != grey;
    EXPECT_EQ(notGrey, 0);
}

TEST_F(RunControl, WorkerMessagesAreBoxesOnTheWindowThreadThatTheWorkerWaitsFor) {
    std::atomic<bool> boxOpen{false}, returnedWhileOpen{false};
    QThread* boxThread = nullptr;
    presenter.onInformation = [&] {
        boxThread = QThread::currentThread();
        boxOpen = true;
        QTest::qWait(200);  // the user reads the box
        boxOpen = false;
    };
    std::unique_ptr<QThread> worker(QThread::create([&] {
        ShowMessage(QStringLiteral("Image save failed!"));
        returnedWhileOpen = boxOpen.load();
    }));
    worker->start();
    ASSERT_TRUE(WaitUntil([&] { return worker->isFinished(); }, 10000));
    EXPECT_EQ(presenter.shown, QStringList{"Image save failed!"});
    EXPECT_EQ(boxThread, window.thread());
    EXPECT_FALSE(returnedWhileOpen);

    // Once the window has closed, a worker's message no longer waits for anybody.
    window.show();
    presenter.answers = {true};
    window.close();
    ASSERT_FALSE(window.isVisible());
    worker.reset(QThread::create([] { ShowMessage(QStringLiteral("无法启动MS-Word!")); }));
    worker->start();
    EXPECT_TRUE(worker->wait(5000));
    ASSERT_TRUE(WaitUntil([&] { return worker->isFinished(); }, 10000));  // never deadlock here
    EXPECT_EQ(presenter.shown.size(), 2);                                 // the exit question only
}

}  // namespace
