#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "PdfFixtures.h"
#include "TestSupport.h"
#include "office/OfficeEngine.h"
#include "run/ConvertWorker.h"
#include "run/OutputLayout.h"
#include "run/TempWorkspace.h"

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

// An engine that reads a document's first line: "pages N" exports an N-page PDF, anything
// else cannot be loaded. `onExport` runs before each export (by load order, from 0). Like the
// real engine, it holds a call lock for the whole export, which shutdown() waits for and
// interrupt() does not.
class FakeEngine final : public OfficeEngine {
  public:
    std::function<void(int)> onExport;
    std::atomic<int> shutdowns{0};
    std::atomic<int> interrupts{0};

    bool start() override { return true; }
    int load(const QString& path, EngineFamily, QString* error) override {
        QFile file(path);
        const QByteArray line = file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : "";
        std::lock_guard lock(m_mutex);
        m_loaded << path;
        if (!line.startsWith("pages ")) {
            if (error) *error = QStringLiteral("cannot load");
            return 0;
        }
        m_pages.push_back(line.mid(6).toInt());
        return static_cast<int>(m_pages.size());
    }
    bool exportPdf(int handle, const QString& pdfPath, QString*) override {
        std::lock_guard call(m_callMutex);
        if (onExport) onExport(handle - 1);
        int pages = 0;
        {
            std::lock_guard lock(m_mutex);
            pages = m_pages.at(handle - 1);
        }
        return test::WriteTestPdf(pdfPath, pages, 200, 200);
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
    std::vector<int> m_pages;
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
        m_previous = SetOfficeEngine(m_engine);
        m_settings.imageSizeLevel = 1;
        m_settings.imageExtension = QStringLiteral(".jpg");
        m_settings.runFolder = m_dir.filePath("run");
        ASSERT_TRUE(QDir().mkpath(m_settings.runFolder));
    }
    void TearDown() override { SetOfficeEngine(m_previous); }

    QString Document(const QString& name, const QByteArray& firstLine) {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(firstLine + "\n");
        m_settings.documentPaths << path;
        return path;
    }

    void Run(std::function<void(ConvertWorker&)> beforeStart = {}) {
        ConvertWorker worker(m_settings, &m_receiver);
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
    std::shared_ptr<OfficeEngine> m_previous;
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
    // A PDF already in the workspace would be rendered for the failed first document if
    // the workspace were not emptied before it.
    ASSERT_TRUE(test::WriteTestPdf(TempWorkspace::tempPdfPath(), 7));
    ASSERT_TRUE(test::WriteTestPdf(TempWorkspace::path() + "/other.PDF", 1));
    // Made by another run started in the same second into the same run folder.
    ASSERT_TRUE(QDir().mkdir(Run_("three_word")));

    Run();

    struct Expected {
        int index;
        Status status;
        int pages;
        QString folder;
    };
    const Expected expected[] = {
        {0, Status::ExportFailed, 0, Run_("bad_word/")},
        {1, Status::Converted, 2, Run_("one_word/")},
        {2, Status::Converted, 1, Run_("three(2)_word/")},
        {3, Status::NoFamily, 0, m_settings.runFolder},
        {4, Status::Converted, 3, Run_("one(2)_word/")},
        {5, Status::Converted, 1, Run_("one(3)_word/")},
        {6, Status::NoFamily, 0, m_settings.runFolder},
        {-1, Status::Converted, 0, QString()},
    };
    ASSERT_EQ(m_receiver.reports.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Report& got = m_receiver.reports[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.index);
        EXPECT_EQ(got.index, want.index);
        EXPECT_EQ(got.result.status, want.status);
        EXPECT_EQ(got.result.pages, want.pages);
        EXPECT_EQ(got.result.documentFolder, want.folder);
        EXPECT_EQ(got.result.error.isEmpty(), want.status == Status::Converted);
        if (want.index < 0) continue;
        EXPECT_EQ(got.result.path, m_settings.documentPaths.at(want.index));
        EXPECT_EQ(got.pageFilesAtReport, want.pages);
        EXPECT_EQ(PageFiles(want.folder), want.pages);
    }
    EXPECT_EQ(m_receiver.reports[0].result.error, "export produced no PDF");
    // The failed document's folder is made, but the stale PDFs left nothing in it.
    EXPECT_TRUE(QFileInfo(Run_("bad_word")).isDir());
    EXPECT_TRUE(QFileInfo::exists(Run_("one_word/1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Run_("one_word/2.jpg")));
    EXPECT_EQ(PageFiles(Run_("three_word")), 0) << "the other run's folder was written to";
    // The document without a family is never exported.
    EXPECT_EQ(m_engine->loaded().size(), 5);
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
    ReleaseRunResources();
    EXPECT_FALSE(QFileInfo::exists(workspace));
    EXPECT_GE(m_engine->shutdowns.load(), 1);
}
