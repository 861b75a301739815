#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "PdfFixtures.h"
#include "Platform.h"
#include "TestSupport.h"
#include "batch/ConvertWorker.h"
#include "batch/TempWorkspace.h"
#include "office/EngineBudget.h"
#include "office/EnginePool.h"
#include "office/OfficeServers.h"
#include "platform/ThreadPriority.h"
#include "run/OutputLayout.h"

using namespace dravello;
using Status = DocumentResult::Status;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "ConvertWorkerTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// An engine that reads a document's first line: "pages N" exports an N-page PDF, "large N L"
// too, once it has failed as too large on its first L loads, "broken N
// B" one of N pages whose page B cannot be rendered, "tall N T" one whose page T is too tall
// for a JPEG, "empty" one without pages, "hangs" none: its export fails as timed out after
// `hang`, as the watchdog would make it; anything else cannot be loaded. `onExport` runs before
// each export (by the order in which exports start on all engines that share `exports`, from
// 0). With `shuffle`, an export takes 0 to 19 ms, by document, so that the exports of several
// engines end out of list order. Like the real engine, it holds a call lock for the whole
// export, which shutdown() waits for and interrupt() does not.
class FakeEngine final : public OfficeEngine {
  public:
    std::function<void(int)> onExport;
    std::shared_ptr<std::atomic<int>> exports = std::make_shared<std::atomic<int>>(0);
    bool shuffle = false;
    std::chrono::milliseconds hang{0};
    // Exports that ended with a PDF, on all engines that share it; and how many had when the
    // last hanging export gave up.
    std::shared_ptr<std::atomic<int>> written = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> writtenDuringHang = std::make_shared<std::atomic<int>>(-1);
    std::atomic<int> shutdowns{0};
    std::atomic<int> interrupts{0};

    // Another engine of the same run: the same script, the same count of exports.
    std::shared_ptr<FakeEngine> Sibling() const {
        auto sibling = std::make_shared<FakeEngine>();
        sibling->onExport = onExport;
        sibling->exports = exports;
        sibling->shuffle = shuffle;
        sibling->hang = hang;
        sibling->written = written;
        sibling->writtenDuringHang = writtenDuringHang;
        return sibling;
    }

    bool start(EngineFailure*) override { return true; }
    int load(const QString& path, EngineFamily, EngineFailure* failure) override {
        QFile file(path);
        const QByteArray line = file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : "";
        std::lock_guard lock(m_mutex);
        m_loaded << path;
        static const QByteArray kKinds[] = {"pages", "broken", "tall", "empty", "hangs", "large"};
        const QList<QByteArray> words = line.split(' ');
        if (std::find(std::begin(kKinds), std::end(kKinds), words[0]) == std::end(kKinds)) {
            if (failure) *failure = {FailureReason::Unreadable, QStringLiteral("cannot load")};
            return 0;
        }
        if (words[0] == "large" && m_loaded.count(path) <= words[2].toInt()) {
            if (failure) *failure = {FailureReason::TooLarge, QStringLiteral("past the cap")};
            return 0;
        }
        m_lines.push_back(line);
        m_linePaths << path;
        return static_cast<int>(m_lines.size());
    }
    bool exportPdf(int handle, const QString& pdfPath, EngineFailure* failure) override {
        std::lock_guard call(m_callMutex);
        const int order = (*exports)++;
        if (onExport) onExport(order);
        QList<QByteArray> words;
        {
            std::lock_guard lock(m_mutex);
            words = m_lines.at(handle - 1).split(' ');
        }
        if (shuffle) QThread::msleep(qHash(m_linePaths.at(handle - 1)) % 20);
        if (words[0] == "hangs") {
            QThread::msleep(static_cast<unsigned long>(hang.count()));
            *writtenDuringHang = written->load();
            if (failure) *failure = {FailureReason::TimedOut, QStringLiteral("no answer")};
            return false;
        }
        ++*written;
        if (words[0] == "empty") return test::WriteEmptyPdf(pdfPath);
        if (words[0] == "broken")
            return test::WritePdfWithOddPage(pdfPath, words[1].toInt(), words[2].toInt(), 1e9, 1e9);
        if (words[0] == "tall")
            return test::WritePdfWithOddPage(pdfPath, words[1].toInt(), words[2].toInt(), 10,
                                             70000);
        return test::WriteTestPdf(pdfPath, words[1].toInt(), 200, 200);
    }
    void close(int) override {}
    void shutdown() override {
        std::lock_guard call(m_callMutex);
        ++shutdowns;
    }
    void interrupt() override { ++interrupts; }

    QStringList loaded() const {
        std::lock_guard lock(m_mutex);
        return m_loaded;
    }

  private:
    std::mutex m_callMutex;
    mutable std::mutex m_mutex;
    QStringList m_loaded;
    std::vector<QByteArray> m_lines;
    QStringList m_linePaths;
};

struct Report {
    int index;
    DocumentResult result;
    int pageFilesAtReport;  // page images in the document folder when the report arrived
};

int PageFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size();
}

// Receives the worker's events on the test thread, recording what the disk held then.
class Receiver final : public QObject {
  public:
    std::vector<Report> reports;
    QEventLoop loop;

    bool event(QEvent* e) override {
        if (e->type() != ConvertProgressEvent::eventType()) return QObject::event(e);
        const auto* progress = static_cast<ConvertProgressEvent*>(e);
        const DocumentResult& r = progress->result();
        const bool hasFolder = r.documentFolder.endsWith(u'/');
        reports.push_back({progress->index(), r, hasFolder ? PageFiles(r.documentFolder) : 0});
        if (progress->index() == -1) loop.quit();
        return true;
    }
};

class ConvertWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The exports reach the fake engine through this program's own office servers, which
        // Linux installs and Windows does not.
        RegisterEngineServers(TheProgIdRegistry());
        m_pool.useOnly(m_engine);
        m_settings.imageSizeLevel = 1;
        m_settings.imageExtension = QStringLiteral(".jpg");
        m_settings.runFolder = m_dir.filePath("run");
        ASSERT_TRUE(QDir().mkpath(m_settings.runFolder));
    }

    QString Document(const QString& name, const QByteArray& firstLine) {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(firstLine + "\n");
        m_settings.documentPaths << path;
        return path;
    }

    // One render thread and one engine unless told otherwise: the run of one document and
    // one page after the other. More engines are siblings of m_engine.
    void Run(std::function<void(ConvertWorker&)> beforeStart = {}, int threads = 1,
             int engines = 1) {
        m_receiver.reports.clear();
        m_pool.useFactory([this, made = 0]() mutable -> std::shared_ptr<OfficeEngine> {
            return made++ == 0 ? m_engine : m_engine->Sibling();
        });
        ConvertWorker worker(m_settings, &m_receiver, nullptr, threads, engines, &m_pool);
        if (beforeStart) beforeStart(worker);
        QTimer::singleShot(60000, &m_receiver.loop, &QEventLoop::quit);
        worker.start();
        m_receiver.loop.exec();
        ASSERT_TRUE(worker.wait(10000));
        ASSERT_FALSE(m_receiver.reports.empty());
        ASSERT_EQ(m_receiver.reports.back().index, -1) << "the run did not end";
    }

    QString Run_(const char* name) const { return m_settings.runFolder + u'/' + name; }

    QCoreApplication& m_app = App();  // before the receiver's event loop
    QTemporaryDir m_dir;
    std::shared_ptr<FakeEngine> m_engine = std::make_shared<FakeEngine>();
    EnginePool m_pool;
    RunSettings m_settings;
    Receiver m_receiver;
    test::MessageRecorder m_messages;
};

int PdfsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size();
}

}  // namespace

TEST_F(ConvertWorkerTest, ReportsEveryDocumentInOrderWithItsResult) {
    Document("bad.docx", "garbage");
    Document("one.docx", "pages 2");
    Document("three.doc", "pages 1");
    Document("notes.txt", "pages 4");
    Document("sub/one.docx", "pages 3");
    Document("sub/sub/one.docx", "pages 1");
    Document("sub/notes.txt", "pages 1");
    Document("REPORT.DOC", "pages 2");
    // Neither reaches the engine: a FIFO would block its read until the watchdog.
    const QString fifo = m_dir.filePath("pipe.doc");
    ASSERT_TRUE(test::MakeNotAFile(fifo));
    m_settings.documentPaths << fifo << m_dir.filePath("gone.docx");
    // Past the engine's memory cap once, then on the fresh engine not; and twice.
    Document("big.docx", "large 2 1");
    Document("huge.docx", "large 2 2");
    // A PDF already in the workspace would be rendered for the failed first document if
    // the workspace were not emptied before it.
    ASSERT_TRUE(test::WriteTestPdf(TempWorkspace::tempPdfPath(), 7));
    ASSERT_TRUE(test::WriteTestPdf(TempWorkspace::path() + "/other.PDF", 1));
    // Made by another run started in the same second into the same run folder.
    ASSERT_TRUE(QDir().mkdir(Run_("three_word")));

    Run();

    using enum FailureReason;
    struct Expected {
        int index;
        Status status;
        FailureReason reason;
        int pages;
        QString folder;
    };
    const Expected expected[] = {
        {0, Status::ExportFailed, Unreadable, 0, Run_("bad_word/")},
        {1, Status::Converted, None, 2, Run_("one_word/")},
        {2, Status::Converted, None, 1, Run_("three(2)_word/")},
        {3, Status::NoFamily, NoFamily, 0, m_settings.runFolder},
        {4, Status::Converted, None, 3, Run_("one(2)_word/")},
        {5, Status::Converted, None, 1, Run_("one(3)_word/")},
        {6, Status::NoFamily, NoFamily, 0, m_settings.runFolder},
        {7, Status::Converted, None, 2, Run_("REPORT_word/")},
        {8, Status::ExportFailed, NotAFile, 0, Run_("pipe_word/")},
        {9, Status::ExportFailed, NotFound, 0, Run_("gone_word/")},
        {10, Status::Converted, None, 2, Run_("big_word/")},
        {11, Status::ExportFailed, TooLarge, 0, Run_("huge_word/")},
        {-1, Status::Converted, None, 0, QString()},
    };
    ASSERT_EQ(m_receiver.reports.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Report& got = m_receiver.reports[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.index);
        EXPECT_EQ(got.index, want.index);
        EXPECT_EQ(got.result.status, want.status);
        EXPECT_EQ(got.result.reason, want.reason);
        EXPECT_EQ(got.result.pages, want.pages);
        EXPECT_EQ(got.result.documentFolder, want.folder);
        EXPECT_EQ(got.result.error.isEmpty(), want.status == Status::Converted);
        if (want.index < 0) continue;
        EXPECT_EQ(got.result.path, m_settings.documentPaths.at(want.index));
        EXPECT_EQ(got.pageFilesAtReport, want.pages);
        EXPECT_EQ(PageFiles(want.folder), want.pages);
    }
    // The reason's phrase, then the engine's own words.
    EXPECT_EQ(m_receiver.reports[0].result.error,
              FailureReasonPhrase(Unreadable) + QStringLiteral(": cannot load"));
    // The failed document's folder is made, but the stale PDFs left nothing in it.
    EXPECT_TRUE(QFileInfo(Run_("bad_word")).isDir());
    EXPECT_TRUE(QFileInfo::exists(Run_("one_word/1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Run_("one_word/2.jpg")));
    EXPECT_EQ(PageFiles(Run_("three_word")), 0) << "the other run's folder was written to";
    // The documents without a family, the FIFO and the missing file are never exported; a
    // document too large is tried twice, and no more (the office is given the system's own
    // form of its path).
    EXPECT_EQ(m_engine->loaded().size(), 10);
    EXPECT_EQ(m_engine->loaded().count(QDir::toNativeSeparators(m_dir.filePath("huge.docx"))), 2);
    EXPECT_EQ(PdfsIn(TempWorkspace::path()), 0);
}

TEST_F(ConvertWorkerTest, StopRequestEndsTheRunBetweenDocuments) {
    Document("a.docx", "pages 1");
    Document("b.docx", "pages 2");
    Document("c.docx", "pages 1");
    ConvertWorker* running = nullptr;
    m_engine->onExport = [&](int index) {
        if (index == 1) running->requestStop();
    };

    Run([&](ConvertWorker& worker) { running = &worker; });

    ASSERT_EQ(m_receiver.reports.size(), 3u);
    EXPECT_EQ(m_receiver.reports[0].result.status, Status::Converted);
    EXPECT_EQ(m_receiver.reports[1].index, 1);
    EXPECT_EQ(m_receiver.reports[1].result.status, Status::Stopped);
    EXPECT_EQ(m_receiver.reports[1].pageFilesAtReport, 0);
    EXPECT_EQ(m_receiver.reports[2].index, -1);
    EXPECT_EQ(m_engine->loaded().size(), 2) << "the third document was started";
    EXPECT_GE(m_engine->shutdowns.load(), 1);
    EXPECT_EQ(PdfsIn(TempWorkspace::path()), 0);
}

TEST_F(ConvertWorkerTest, StopRequestReturnsWhileAnEngineCallIsInProgress) {
    // The window's thread asks for the stop; the engine call in progress can hold the engine
    // for seconds (a planned restart waits for its helper to quit), and must not hold the
    // window with it.
    Document("a.docx", "pages 1");
    std::atomic<bool> exporting{false}, released{false}, releasedInTime{false};
    m_engine->onExport = [&](int) {
        exporting = true;
        QDeadlineTimer deadline(20000);
        while (!released && !deadline.hasExpired()) QThread::msleep(5);
        releasedInTime = released.load();
    };
    QTimer poll;
    Run([&](ConvertWorker& worker) {
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            if (!exporting) return;
            poll.stop();
            worker.requestStop();
            released = true;  // only once requestStop() has returned
        });
        poll.start(5);
    });

    EXPECT_TRUE(releasedInTime) << "the stop request waited for the engine call to end";
    EXPECT_EQ(m_receiver.reports.at(0).result.status, Status::Stopped);
    EXPECT_EQ(m_engine->interrupts.load(), 1);
    EXPECT_GE(m_engine->shutdowns.load(), 1);  // by the worker, once the call had ended
}

TEST_F(ConvertWorkerTest, ReleasingRunResourcesRemovesTheWorkspace) {
    const QString workspace = TempWorkspace::path();
    ASSERT_TRUE(QFileInfo(workspace).isDir());
    EXPECT_TRUE(workspace.startsWith(QDir::tempPath() + u'/'));
    ReleaseRunResources(&m_pool);
    EXPECT_FALSE(QFileInfo::exists(workspace));
    EXPECT_GE(m_engine->shutdowns.load(), 1);
}

// The workspace of a process killed outright (its page PNGs and PDFs) is removed by the next
// process that makes its own; that of a process that still runs is left to it.
TEST_F(ConvertWorkerTest, AWorkspaceWhoseProcessHasEndedIsRemovedAtTheNextStart) {
    const QString root = QFileInfo(TempWorkspace::path()).path();
    TempWorkspace::remove();
    // No process has the largest process id; this one runs.
    const QString ended = root + "/2147483647-0", running = root + QStringLiteral("/%1-99")
                                                                      .arg(QCoreApplication::applicationPid());
    for (const QString& folder : {ended, running}) {
        ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
        ASSERT_TRUE(test::WriteTestPdf(folder + "/sub/temp-0.pdf", 1));
    }
    const QString workspace = TempWorkspace::path();
    EXPECT_EQ(QFileInfo(workspace).path(), root);
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(running + "/sub/temp-0.pdf"));
    ASSERT_TRUE(QDir(running).removeRecursively());

    // The folder this process makes next, left by an ended process that had the same id (ids
    // are given again, in a container or under Wine all the more): it is taken, emptied.
    const int next = QFileInfo(workspace).fileName().section(u'-', 1).toInt() + 1;
    TempWorkspace::remove();
    const QString predecessor =
        root + QStringLiteral("/%1-%2").arg(QCoreApplication::applicationPid()).arg(next);
    ASSERT_TRUE(QDir().mkpath(predecessor));
    ASSERT_TRUE(test::WriteTestPdf(predecessor + "/temp-0.pdf", 1));
    EXPECT_EQ(TempWorkspace::path(), predecessor);
    EXPECT_FALSE(QFileInfo::exists(predecessor + "/temp-0.pdf"));
}

namespace {

// A report as text, with the run folder taken out of the document folder.
QString Described(const Report& report, const QString& runFolder) {
    const DocumentResult& r = report.result;
    return QStringLiteral("%1 %2 %3 %4 [%5] %6")
               .arg(report.index)
               .arg(static_cast<int>(r.status))
               .arg(FailureReasonKey(r.reason))
               .arg(r.pages)
               .arg(r.error, QString(r.documentFolder).remove(runFolder)) +
           QStringLiteral(" pages-at-report:%1").arg(report.pageFilesAtReport);
}

}  // namespace

// The same documents on one render thread and one engine, on four render threads, and on
// three engines whose exports end out of list order: the same files with the same bytes, and
// the same reports in the same order, failures included.
TEST_F(ConvertWorkerTest, RenderThreadsAndEnginesChangeNothingButTheSpeed) {
    for (int pages = 1; pages <= 12; ++pages)
        Document(QStringLiteral("d%1.docx").arg(pages, 2, 10, QLatin1Char('0')),
                 "pages " + QByteArray::number(pages));
    Document("broken.doc", "broken 7 2");  // pages 0 and 1, then a page that cannot render
    Document("empty.docx", "empty");
    Document("bad.docx", "garbage");
    Document("notes.txt", "pages 2");
    Document("d03.doc", "pages 3");  // the same base name and family as d03.docx
    m_settings.imageExtension = QStringLiteral(".png");
    m_engine->shuffle = true;

    const struct {
        int threads;
        int engines;
    } runs[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
    QMap<QString, QByteArray> files[std::size(runs)];
    QStringList reports[std::size(runs)];
    for (std::size_t run = 0; run < std::size(runs); ++run) {
        SCOPED_TRACE(QStringLiteral("%1 threads, %2 engines")
                         .arg(runs[run].threads)
                         .arg(runs[run].engines)
                         .toStdString());
        m_settings.runFolder = m_dir.filePath(QStringLiteral("run%1").arg(run));
        ASSERT_TRUE(QDir().mkpath(m_settings.runFolder));
        Run({}, runs[run].threads, runs[run].engines);
        files[run] = test::FilesUnder(m_settings.runFolder);
        for (const Report& report : m_receiver.reports)
            reports[run] << Described(report, m_settings.runFolder);
        EXPECT_EQ(PdfsIn(TempWorkspace::path()), 0);
        if (run == 0) continue;
        EXPECT_EQ(reports[run], reports[0]);
        EXPECT_EQ(files[run].keys(), files[0].keys());
        EXPECT_TRUE(files[run] == files[0]) << "the page images differ";
    }
    EXPECT_EQ(files[0].size(), 78 + 2 + 3);  // 1 + ... + 12 pages, broken's first two, d03(2)
    EXPECT_TRUE(files[0].contains(QStringLiteral("broken_word/1.png")));
    EXPECT_FALSE(files[2].contains(QStringLiteral("broken_word/3.png")));
}

// A stop during a run on four render threads, with one engine and with three: the document
// in progress is reported stopped, none after it, and the documents exported or rendered
// ahead of it leave nothing behind, not even a folder.
TEST_F(ConvertWorkerTest, StopOnRenderThreadsEndsWithTheDocumentInProgress) {
    for (int i = 0; i < 8; ++i) Document(QStringLiteral("s%1.docx").arg(i), "pages 8");
    ConvertWorker* running = nullptr;
    m_engine->onExport = [&](int order) {
        if (order == 3) running->requestStop();
    };
    for (const int engines : {1, 3}) {
        SCOPED_TRACE(engines);
        m_settings.runFolder = m_dir.filePath(QStringLiteral("run-%1").arg(engines));
        ASSERT_TRUE(QDir().mkpath(m_settings.runFolder));
        Run([&](ConvertWorker& worker) { running = &worker; }, 4, engines);

        const std::vector<Report>& reports = m_receiver.reports;
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports.back().index, -1);
        const Report& stopped = reports[reports.size() - 2];
        EXPECT_EQ(stopped.result.status, Status::Stopped);
        QStringList expectedFolders;
        for (std::size_t i = 0; i + 2 < reports.size(); ++i) {
            EXPECT_EQ(reports[i].index, static_cast<int>(i));
            EXPECT_EQ(reports[i].result.status, Status::Converted);
            expectedFolders << QStringLiteral("s%1_word").arg(i);
        }
        EXPECT_EQ(stopped.result.pages, PageFiles(stopped.result.documentFolder));
        if (!stopped.result.documentFolder.isEmpty())
            expectedFolders << QStringLiteral("s%1_word").arg(stopped.index);
        EXPECT_EQ(QDir(m_settings.runFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  expectedFolders);
        for (const QString& folder : expectedFolders)
            EXPECT_TRUE(QDir(m_settings.runFolder + u'/' + folder)
                            .entryList({QStringLiteral("*.png")}, QDir::Files)
                            .isEmpty());
        EXPECT_EQ(PdfsIn(TempWorkspace::path()), 0);
        *m_engine->exports = 0;
    }
}

// A page whose image cannot be saved, on four render threads: its message once, every other
// page written, and the document failed with its count.
TEST_F(ConvertWorkerTest, PageImageThatCannotBeSavedOnRenderThreadsFailsOnlyItself) {
    Document("first.docx", "pages 3");
    Document("blocked.docx", "tall 9 4");  // page 4 is higher than a JPEG can be
    Document("last.docx", "pages 2");
    Run({}, 4);

    ASSERT_EQ(m_receiver.reports.size(), 4u);
    EXPECT_EQ(m_receiver.reports[0].result.status, Status::Converted);
    const DocumentResult& blocked = m_receiver.reports[1].result;
    EXPECT_EQ(blocked.reason, FailureReason::ImagesNotSaved);
    EXPECT_EQ(blocked.pages, 8);
    EXPECT_TRUE(blocked.error.contains(QStringLiteral("1 of 9 page images")));
    EXPECT_EQ(PageFiles(Run_("blocked_word/")), 8);
    EXPECT_EQ(m_receiver.reports[2].result.status, Status::Converted);
    EXPECT_EQ(m_messages.messages(), QStringList{QStringLiteral("Image save failed!")});
}

// A document whose export hangs until the watchdog, first in the list: the other engines convert
// the documents after it meanwhile, the reports keep the list's order, and the run ends about
// one watchdog after its start.
TEST_F(ConvertWorkerTest, ADocumentThatHangsHoldsUpOnlyItsOwnEngine) {
    constexpr int kShort = 8;
    m_engine->hang = std::chrono::milliseconds(3000);
    Document("hangs.docx", "hangs");
    for (int i = 0; i < kShort; ++i) Document(QStringLiteral("s%1.docx").arg(i), "pages 2");
    for (const int engines : {2, 3}) {
        SCOPED_TRACE(engines);
        m_settings.runFolder = m_dir.filePath(QStringLiteral("run-%1").arg(engines));
        ASSERT_TRUE(QDir().mkpath(m_settings.runFolder));
        *m_engine->written = 0;
        QElapsedTimer clock;
        clock.start();
        Run({}, 2, engines);

        EXPECT_EQ(m_engine->writtenDuringHang->load(), kShort)
            << "the other engines waited for the hanging document";
        EXPECT_LT(clock.elapsed(), m_engine->hang.count() + 2000);
        ASSERT_EQ(m_receiver.reports.size(), std::size_t(kShort + 2));
        EXPECT_EQ(m_receiver.reports[0].result.reason, FailureReason::TimedOut);
        for (int i = 1; i <= kShort; ++i) {
            EXPECT_EQ(m_receiver.reports[i].index, i);
            EXPECT_EQ(m_receiver.reports[i].result.status, Status::Converted);
            EXPECT_EQ(m_receiver.reports[i].pageFilesAtReport, 2);
        }
        EXPECT_EQ(PdfsIn(TempWorkspace::path()), 0);
    }
}

// By default a run at this size starts with one engine on two processors and starts another
// once the pages wait for the exports: a document that hangs there holds up only its own
// engine too.
TEST_F(ConvertWorkerTest, ADefaultRunStartsAnotherEngineWhenTheExportsHoldUpThePages) {
    if (EngineBudget::DefaultEngines(2) < 2) GTEST_SKIP() << "the machine's default is one engine";
    constexpr int kShort = 8;
    m_settings.imageSizeLevel = 2;
    m_engine->hang = std::chrono::milliseconds(3000);
    for (int i = 0; i < kShort; ++i) {
        Document(QStringLiteral("s%1.docx").arg(i), "pages 2");
        if (i == 1) Document("hangs.docx", "hangs");
    }
    QElapsedTimer clock;
    clock.start();
    Run({}, 2, 0);

    EXPECT_EQ(m_engine->writtenDuringHang->load(), kShort)
        << "no other engine took the documents after the hanging one";
    EXPECT_LT(clock.elapsed(), m_engine->hang.count() + 2000);
    ASSERT_EQ(m_receiver.reports.size(), std::size_t(kShort + 2));
    EXPECT_EQ(m_receiver.reports[2].result.reason, FailureReason::TimedOut);
    for (int i = 0; i <= kShort; ++i) {
        if (i == 2) continue;
        EXPECT_EQ(m_receiver.reports[i].result.status, Status::Converted) << i;
    }
}

// How much of the processor a run asks for is the front end's choice: the window's runs take
// only what nothing else wants, the command line's runs keep the priority they were started
// with. The worker and the threads it starts follow the choice: the exports (on the worker
// and on a second engine's thread) and the page images (on the render threads).
TEST_F(ConvertWorkerTest, RunsAtThePriorityTheFrontEndChose) {
    Document("first.docx", "pages 1");
    Document("blocked.docx", "tall 2 1");  // page 1 cannot be saved: a message from its thread
    std::mutex mutex;
    std::set<bool> exporting, rendering;  // whether the threads met ran at the idle priority
    m_engine->onExport = [&](int) {
        std::lock_guard lock(mutex);
        exporting.insert(ThreadIsIdle());
    };
    const MessageHandler previous = SetMessageHandler([&](const QString&) {
        std::lock_guard lock(mutex);
        rendering.insert(ThreadIsIdle());
    });
    const struct {
        WorkPriority priority;
        bool idle;
    } choices[] = {{WorkPriority::Idle, true}, {WorkPriority::Normal, ThreadIsIdle()}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.idle ? "idle" : "normal");
        m_settings.workPriority = choice.priority;
        m_settings.runFolder = m_dir.filePath(choice.idle ? QStringLiteral("run-idle") : QStringLiteral("run-normal"));
        ASSERT_TRUE(QDir().mkpath(m_settings.runFolder));
        exporting.clear();
        rendering.clear();
        Run({}, 2, 2);
        EXPECT_EQ(exporting, std::set<bool>{choice.idle});
        EXPECT_EQ(rendering, std::set<bool>{choice.idle});
    }
    SetMessageHandler(previous);
}
