// Runs from the window through the real office engine: rows marked in order, a corrupt
// document failing without stopping the run, and closing the window during a run.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolTip>
#include <atomic>
#include <csignal>

#include "GuiTestSupport.h"
#include "batch/ConvertWorker.h"
#include "office/EnginePool.h"
#include "office/HelperProcessEngine.h"
#include "run/InterruptNotifier.h"
#include "run/RunSettings.h"
#include "ui/CDravelloDlg.h"
#include "ui/MessageBoxPresenter.h"
#include "ui/UiTexts.h"

using namespace dravello;
using namespace dravello::test;

namespace {

QString Fixture(const char* name) {
    return QDir::cleanPath(QStringLiteral(DRAVELLO_BIN_DIR "/../fixtures/") + name);
}

// Names of the running child processes of this process.
QStringList DescendantProcessNames() {
    struct Process {
        QString name;
        QString parent;
    };
    QMap<QString, Process> processes;  // live ones, by pid
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const qsizetype open = line.indexOf(u'('), close = line.lastIndexOf(u')');
        if (open < 0 || close < 0) continue;
        const QStringList fields = line.mid(close + 2).split(u' ');  // state, ppid, ...
        if (fields.size() > 1 && fields[0] != QStringLiteral("Z"))
            processes[pid] = {line.mid(open + 1, close - open - 1), fields[1]};
    }
    // A jailed engine is a grandchild: its jail's processes stand between.
    const QString self = QString::number(::getpid());
    QStringList names;
    for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
        for (QString p = it->parent; processes.contains(p); p = processes[p].parent) {
            if (p == self) {
                names << it->name;
                break;
            }
        }
    }
    return names;
}

// The office engine, except that it cannot be started for a second document: the worker's
// "无法启动MS-Word!" box then opens while the engine that converted the first one still runs.
class SecondStartFails final : public OfficeEngine {
  public:
    std::function<void()> onShutdown;  // runs once, before the engine stops
    // Held by the second start until it holds: the first document's pages render while the
    // next one is exported, and the test wants the first one done before the box opens.
    std::function<bool()> beforeSecondStart = [] { return true; };

    bool start(EngineFailure* failure) override {
        if (++m_starts == 1) return m_engine.start(failure);
        QDeadlineTimer deadline(60000);
        while (!beforeSecondStart() && !deadline.hasExpired()) QThread::msleep(10);
        return false;
    }
    int load(const QString& path, EngineFamily expected, EngineFailure* failure) override {
        return m_engine.load(path, expected, failure);
    }
    bool exportPdf(int handle, const QString& pdfPath, EngineFailure* failure) override {
        return m_engine.exportPdf(handle, pdfPath, failure);
    }
    void close(int handle) override { m_engine.close(handle); }
    void shutdown() override {
        if (onShutdown) std::exchange(onShutdown, {})();
        m_engine.shutdown();
    }
    void interrupt() override { m_engine.interrupt(); }

  private:
    std::atomic<int> m_starts{0};
    HelperProcessEngine m_engine;
};

class RunWithEngine : public WindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(Fixture("text.docx"))) << "fixtures missing";
        ASSERT_TRUE(output.isValid() && temp.isValid());
        // The worker's temp folder and the engine's go into a folder of this test's own.
        oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        shell.folderToPick = output.path();
        click("changeDirButton");
    }
    void TearDown() override {
        ReleaseRunResources();
        EXPECT_FALSE(DescendantProcessNames().contains(QStringLiteral("dravello-office")));
        // Nothing left behind, not even the engine's folder for this user's helpers.
        QStringList left;
        QDirIterator it(temp.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) left << QDir(temp.path()).relativeFilePath(it.next());
        left.removeIf([](const QString& entry) { return entry.startsWith("runtime-"); });
        EXPECT_EQ(left, QStringList());
        qputenv("TMPDIR", oldTemp);
    }

    QWidget* startButton() { return window.findChild<QWidget*>(QStringLiteral("startButton")); }
    // Adds the documents so that they stand in the list in the given order.
    void listInOrder(const QStringList& paths) {
        for (qsizetype i = paths.size() - 1; i >= 0; --i) window.AddDocumentPath(paths[i]);
        ASSERT_EQ(window.listedPaths(), paths);
    }

    QTemporaryDir output;
    QTemporaryDir temp;
    QByteArray oldTemp;
};

TEST_F(RunWithEngine, RowsTurnDoneInOrderAndACorruptDocumentFailsAlone) {
    listInOrder({Fixture("short.docx"), Fixture("corrupt.docx"), Fixture("text.docx")});
    QStringList marks;  // "row:status", with the start button's state at that moment
    QObject::connect(
        list()->model(), &QAbstractItemModel::dataChanged, &window, [&](const QModelIndex& index) {
            if (index.column() != 1) return;
            const QString text = index.data().toString();
            if (text == QStringLiteral("待处理")) return;
            const QString mark = QStringLiteral("%1:%2%3")
                                     .arg(index.row())
                                     .arg(text, startButton()->isEnabled() ? " (unlocked)" : "");
            if (marks.isEmpty() || marks.last() != mark) marks << mark;
        });
    window.show();
    click("startButton");
    ASSERT_TRUE(WaitUntil([&] { return !window.isRunning(); }, 300000));

    EXPECT_EQ(marks, QStringList({"0:完成", "1:失败", "2:完成"}));
    EXPECT_TRUE(startButton()->isEnabled());
    // Why, in Chinese, then the worker's own words.
    EXPECT_TRUE(list()->item(1, 1)->toolTip().startsWith(
        TheUiTexts().unreadableReason + u'\n' + FailureReasonPhrase(FailureReason::Unreadable)))
        << list()->item(1, 1)->toolTip().toStdString();
    EXPECT_TRUE(presenter.shown.isEmpty());

    const QString runFolder = TheRunSettings().runFolder;
    const auto pages = [&](const char* folder) {
        return QDir(runFolder + u'/' + folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    };
    EXPECT_EQ(pages("short_word"), QStringList{"0.jpg"});
    EXPECT_EQ(pages("text_word"), QStringList({"0.jpg", "1.jpg", "2.jpg"}));
    EXPECT_TRUE(pages("corrupt_word").isEmpty());
}

TEST_F(RunWithEngine, ClosingDuringARunStopsTheWorkerAndTheEngine) {
    QStringList copies;  // enough documents that the run is still busy when the window closes
    for (int i = 0; i < 12; ++i) {
        copies << output.path() + QStringLiteral("/doc%1.docx").arg(i);
        ASSERT_TRUE(QFile::copy(Fixture("text.docx"), copies.last()));
    }
    listInOrder(copies);
    window.show();
    click("startButton");
    // Close once the engine is warm and converting the next documents.
    ASSERT_TRUE(
        WaitUntil([&] { return list()->item(0, 1)->text() == QStringLiteral("完成"); }, 120000));
    ASSERT_TRUE(window.isRunning());
    EXPECT_TRUE(DescendantProcessNames().contains(QStringLiteral("dravello-office")));

    presenter.answers = {true};
    QElapsedTimer closing;
    closing.start();
    window.close();
    EXPECT_EQ(presenter.shown, QStringList{"您确定要退出吗 ? [Yes/No]"});
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isRunning());
    EXPECT_LT(closing.elapsed(), 10000) << "closing waited for the whole run";
    RecordProperty("closing_ms", int(closing.elapsed()));
    EXPECT_EQ(list()->item(copies.size() - 1, 1)->text(), QStringLiteral("待处理"));
}

TEST_F(RunWithEngine, TerminationWhileAWorkerBoxIsOpenEndsTheRunAndReleasesTheEngine) {
    const auto engine = std::make_shared<SecondStartFails>();
    const auto previous = TheEnginePool().useOnly(engine);
    InterruptNotifier interrupt;  // wired as the program wires it
    interrupt.whenInterrupted(&window, [this](int) { window.CloseWithoutQuestion(); });
    // Requests whose handling by the window has returned: the first one's only returns once
    // its stop has waited for the worker.
    std::atomic<int> handled{0};
    interrupt.whenInterrupted(&window, [&](int) { ++handled; });
    // The worker's box is a real one, waiting for the user in an event loop of its own.
    MessageBoxPresenter boxes;
    presenter.onInformation = [&] { boxes.information(&window, presenter.shown.last()); };
    // The worker's last act in a stopped run is stopping the engine: a second request arrives
    // then, and is handled while the first one waits for the worker.
    std::atomic<bool> secondHandledDuringStop{false};
    engine->onShutdown = [&] {
        std::raise(SIGTERM);
        QDeadlineTimer deadline(20000);
        while (handled == 0 && !deadline.hasExpired()) QThread::msleep(10);
        secondHandledDuringStop = handled == 1;
    };
    const QString copy = output.path() + QStringLiteral("/second.docx");
    ASSERT_TRUE(QFile::copy(Fixture("text.docx"), copy));
    listInOrder({Fixture("short.docx"), copy});
    std::atomic<bool> firstDone{false};
    QObject::connect(list()->model(), &QAbstractItemModel::dataChanged, &window,
                     [&](const QModelIndex& index) {
                         if (index.row() == 0 && index.column() == 1)
                             firstDone = index.data().toString() == QStringLiteral("完成");
                     });
    engine->beforeSecondStart = [&] { return firstDone.load(); };
    window.show();
    TerminationWhileABoxIsOpen hangUp(SIGHUP);

    click("startButton");

    ASSERT_TRUE(WaitUntil([&] { return !window.isVisible(); }, 120000));
    EXPECT_FALSE(window.isRunning());
    EXPECT_TRUE(hangUp.sent());
    EXPECT_FALSE(hangUp.boxLeftOpen());
    EXPECT_EQ(presenter.shown, QStringList{"无法启动MS-Word!"});
    EXPECT_TRUE(secondHandledDuringStop);
    EXPECT_EQ(statuses(), QStringList({"完成", "待处理"}));
    // The run stopped the engine; the program then removes the temp folder (TearDown).
    EXPECT_FALSE(DescendantProcessNames().contains(QStringLiteral("dravello-office")));
    TheEnginePool().useOnly(previous);
}

// Screenshots of a run in progress and of a finished run with a failed row, written into
// DRAVELLO_SCREENSHOT_DIR (scripts/screenshot) or a temporary folder.
TEST_F(RunWithEngine, ScreenshotsOfARunInProgressAndAfterwards) {
    QTemporaryDir shots;
    QString folder = qEnvironmentVariable("DRAVELLO_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = shots.path();
    QStringList documents = {Fixture("short.docx"), Fixture("corrupt.docx")};
    // Enough chapters that the run is still going after the indicator's first tick, however
    // many engines export side by side.
    for (int i = 0; i < 60; ++i) {
        documents << output.path() + QStringLiteral("/第%1章.docx").arg(i + 1);
        ASSERT_TRUE(QFile::copy(Fixture("text.docx"), documents.last()));
    }
    listInOrder(documents);
    window.show();
    QElapsedTimer started;
    started.start();
    click("startButton");
    // Some rows marked and the indicator drawn by at least one tick.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return list()->item(2, 1)->text() == QStringLiteral("完成") && started.elapsed() > 1100;
        },
        120000));
    ASSERT_TRUE(window.isRunning()) << "the run ended before the screenshot";
    const QImage running = window.grab().toImage();
    ASSERT_TRUE(running.save(folder + QStringLiteral("/run-in-progress.png")));
    int black = 0;
    for (int x = 485; x < 555; ++x) black += PixelAt(running, x, 548) == 0;
    EXPECT_EQ(black, 20);  // one of the three squares

    ASSERT_TRUE(WaitUntil([&] { return !window.isRunning(); }, 300000));
    const QImage finished = window.grab().toImage();
    ASSERT_TRUE(finished.save(folder + QStringLiteral("/run-finished.png")));
    EXPECT_EQ(list()->item(1, 1)->text(), QStringLiteral("失败"));
}

// A finished run whose failed rows each say why in their tooltip, in Chinese: the window with
// the tooltip of every failed row shown beside it (run-failures.png).
TEST_F(RunWithEngine, FailedRowsSayWhyInTheirTooltips) {
    QTemporaryDir shots;
    QString folder = qEnvironmentVariable("DRAVELLO_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = shots.path();
    const QString fifo = output.path() + QStringLiteral("/管道.doc");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString document;
        QString UiTexts::*reason;  // null: converted
    } rows[] = {
        {Fixture("short.docx"), nullptr},
        {Fixture("protected.doc"), &UiTexts::passwordReason},
        {Fixture("random.docx"), &UiTexts::notItsKindReason},
        {Fixture("corrupt.docx"), &UiTexts::unreadableReason},
        {fifo, &UiTexts::notAFileReason},
        {output.path() + QStringLiteral("/已删除.docx"), &UiTexts::notFoundReason},
        {Fixture("comment.doc"), nullptr},
    };
    QStringList documents;
    for (const auto& row : rows) documents << row.document;
    listInOrder(documents);
    window.show();
    click("startButton");
    ASSERT_TRUE(WaitUntil([&] { return !window.isRunning(); }, 300000));

    std::vector<QImage> tips;
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        const QString tip = list()->item(i, 1)->toolTip();
        SCOPED_TRACE(documents[i].toStdString());
        if (!rows[i].reason) {
            EXPECT_EQ(list()->item(i, 1)->text(), QStringLiteral("完成"));
            continue;
        }
        EXPECT_EQ(list()->item(i, 1)->text(), QStringLiteral("失败"));
        EXPECT_TRUE(tip.startsWith(TheUiTexts().*rows[i].reason + u'\n')) << tip.toStdString();
        // The tooltip as the user sees it on hovering the row.
        QToolTip::showText(window.mapToGlobal(QPoint(0, 0)), tip, list());
        QApplication::processEvents();
        QWidget* label = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible()) label = widget;
        ASSERT_TRUE(label);
        tips.push_back(label->grab().toImage());
        QToolTip::hideText();
    }
    int tipsWidth = 0;
    for (const QImage& tip : tips) tipsWidth = std::max(tipsWidth, tip.width());
    QImage shot(window.width() + tipsWidth + 20, window.height(), QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawImage(0, 0, window.grab().toImage());
    int top = 10;
    for (const QImage& tip : tips) {
        painter.drawImage(window.width() + 10, top, tip);
        top += tip.height() + 10;
    }
    painter.end();
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/run-failures.png")));
}

}  // namespace
