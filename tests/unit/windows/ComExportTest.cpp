// The exports through real COM, against the recording automation server registered in the
// Wine prefix under the six ProgIDs: the calls each family makes, in order and with their
// argument types and values, the page images of whole runs, and what becomes of a document
// whose office fails, never answers, dies or asks for a password.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "TestSupport.h"
#include "windows/RecordingServer.h"
#include "batch/ConvertWorker.h"
#include "run/Messages.h"
#include "run/OutputLayout.h"
#include "run/RunSettings.h"

#include <windows.h>

using namespace dravello;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "ComExportTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

bool ProcessRuns(unsigned long pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

// One call the server recorded.
struct Call {
    QString progId;
    unsigned long pid;
    QString line;  // "Member kind args"
};

// The engine timeout of these tests, in seconds: a call that takes longer ends its office.
constexpr int kTimeout = 6;

// The password given to Open where it takes one, which no document can have.
const QString kNoPassword = QString::fromUtf16(u"\u0001\u0002no password\u0003");

QString Times(int count, const QString& argument) {
    return QStringList(count, argument).join(u", ");
}

// The calls of one export of `document` to `pdf`, as the server records them, after the
// application's creation.
QStringList ExpectedCalls(const QString& family, const QString& document, const QString& pdf) {
    const QString d = u'"' + QDir::toNativeSeparators(document) + u'"';
    const QString p = u'"' + QDir::toNativeSeparators(pdf) + u'"';
    const QString macrosOff = QStringLiteral("AutomationSecurity put i4 3");
    if (family == u"word")
        return {macrosOff, "Documents get ",
                "Open method ref bstr " + d + ", ref i2 0, ref i2 1, ref i2 0, ref bstr \"" +
                    kNoPassword + "\", " + Times(11, "ref missing"),
                "ExportAsFixedFormat method bstr " + p +
                    ", i4 17, bool false, i4 0, i4 0, i4 0, i4 0, i4 0, bool true, bool true, "
                    "i4 2, bool true, bool true, bool false, ref missing",
                "Close method " + Times(3, "ref missing"), "Quit method " + Times(3, "ref missing")};
    if (family == u"spreadsheet")
        return {macrosOff, "Visible put bool false", "UserControl put bool false",
                "Workbooks get ",
                "Open method bstr " + d + ", missing, i2 1, missing, bstr \"" + kNoPassword +
                    "\", " + Times(10, "missing"),
                "ExportAsFixedFormat method i4 0, bstr " + p + ", " + Times(5, "missing") +
                    ", i2 0, missing",
                "Calculation put i4 0", "CalculateBeforeSave put bool false",
                "DisplayAlerts put bool false", "Close method ", "Quit method "};
    return {macrosOff, "Presentations get ", "Open method bstr " + d + ", i4 0, i4 0, i4 0",
            "SaveAs method bstr " + p + ", i4 32, i4 -1", "Close method ", "Quit method "};
}

struct Report {
    int index;
    DocumentResult result;
    qint64 atMs;  // since the run started
};

// Receives the worker's events on the test thread.
class Receiver final : public QObject {
  public:
    std::vector<Report> reports;
    QEventLoop loop;
    QElapsedTimer clock;

    bool event(QEvent* e) override {
        if (e->type() != ConvertProgressEvent::eventType()) return QObject::event(e);
        const auto* progress = static_cast<ConvertProgressEvent*>(e);
        reports.push_back({progress->index(), progress->result(), clock.elapsed()});
        if (progress->index() == -1) loop.quit();
        return true;
    }
};

class ComExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(m_dir.isValid());
        m_log = QDir::toNativeSeparators(m_dir.filePath("calls.log"));
        ASSERT_EQ(test::RunRecordingServer({"/register", m_log}), 0);
        m_savedSettings = TheRunSettings();
        qputenv("DRAVELLO_ENGINE_TIMEOUT", QByteArray::number(kTimeout));
    }
    void TearDown() override {
        test::RunRecordingServer({"/unregister"});
        TheRunSettings() = m_savedSettings;
        qunsetenv("DRAVELLO_ENGINE_TIMEOUT");
    }

    // A test document of the recording server: its pages separated by form feeds, or a
    // behaviour on its first line. In a folder with Chinese characters and spaces.
    QString Document(const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(QStringLiteral("资料/季度 报告/") + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // The calls recorded since the last look, but for the servers' own start and end lines.
    std::vector<Call> TakeCalls() {
        QFile file(m_log);
        std::vector<Call> calls;
        if (!file.open(QIODevice::ReadOnly)) return calls;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        file.close();
        file.remove();
        for (const QString& line : lines) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() < 5 || fields[2] == u"started" || fields[2] == u"ended") continue;
            calls.push_back({fields[0], fields[1].toULong(), fields.mid(2, 3).join(u' ')});
        }
        return calls;
    }

    std::vector<Report> Run(const QStringList& documents, int suite, const QString& extension,
                            const std::function<void(ConvertWorker&)>& beforeStart = {}) {
        RunSettings settings;
        settings.documentPaths = documents;
        settings.officeSuite = suite;
        settings.imageExtension = extension;
        settings.imageSizeLevel = 1;
        settings.runFolder = m_dir.filePath(QStringLiteral("run%1").arg(++m_runs));
        QDir().mkpath(settings.runFolder);
        TheRunSettings() = settings;
        Receiver receiver;
        ConvertWorker worker(settings, &receiver, nullptr, 1, 1);
        if (beforeStart) beforeStart(worker);
        receiver.clock.start();
        QTimer::singleShot(120000, &receiver.loop, &QEventLoop::quit);
        worker.start();
        receiver.loop.exec();
        EXPECT_TRUE(worker.wait(30000));
        return receiver.reports;
    }

    QTemporaryDir m_dir;
    QString m_log;
    RunSettings m_savedSettings;
    int m_runs = 0;
};

int PagesIn(const QString& folder, const QString& extension) {
    return QDir(folder).entryList({u'*' + extension}, QDir::Files).size();
}

TEST_F(ComExportTest, EachFamilyAndSuiteMakesItsCallsAndConvertsItsPages) {
    const struct {
        const char* family;
        const char* name;
        const char* progIds[2];
        int pages;
    } families[] = {
        {"word", "报告 一.docx", {"Word.Application", "kWps.Application"}, 2},
        {"spreadsheet", "表格 二.xlsx", {"Excel.Application", "ket.Application"}, 3},
        {"presentation", "幻灯片 三.pptx", {"PowerPoint.Application", "kwpp.Application"}, 1},
    };
    QStringList documents;
    for (const auto& family : families)
        documents << Document(QString::fromUtf8(family.name),
                              QByteArray("page\f").repeated(family.pages - 1) + "last page");
    const struct {
        int suite;
        const char* extension;
    } runs[] = {{0, ".jpg"}, {1, ".png"}, {0, ".bmp"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string("suite ") + char('0' + run.suite) + ", " + run.extension);
        const std::vector<Report> reports =
            Run(documents, run.suite, QString::fromLatin1(run.extension));
        ASSERT_EQ(reports.size(), 4u);
        const std::vector<Call> calls = TakeCalls();
        for (int i = 0; i < 3; ++i) {
            const auto& family = families[i];
            SCOPED_TRACE(family.family);
            const DocumentResult& result = reports[i].result;
            EXPECT_EQ(result.reason, FailureReason::None) << result.error.toStdString();
            EXPECT_EQ(result.pages, family.pages);
            EXPECT_EQ(PagesIn(result.documentFolder, QString::fromLatin1(run.extension)),
                      family.pages);
            QStringList made;
            for (const Call& call : calls)
                if (call.progId == QLatin1String(family.progIds[run.suite])) made << call.line;
            // The temp PDF's name is the worker's: take it from the export call.
            const QString pdfPath = made.filter(QRegularExpression("^(ExportAsFixedFormat|SaveAs)"))
                                        .value(0)
                                        .section(u'"', 1, 1);
            EXPECT_EQ(made, ExpectedCalls(QString::fromLatin1(family.family), documents[i], pdfPath));
        }
    }
}

TEST_F(ComExportTest, AFailedOfficeFailsOnlyItsDocumentWithItsReason) {
    ASSERT_EQ(test::RunRecordingServer({"/unregister", "PowerPoint.Application"}), 0);
    // An office the user had open before the run, which no stop or timeout may end.
    QProcess usersOffice;
    usersOffice.start(test::RecordingServerProgram(), {"word", "ms", m_log});
    ASSERT_TRUE(usersOffice.waitForStarted());

    const struct {
        const char* name;
        QByteArray text;
        FailureReason reason;
        const char* inError;
    } cases[] = {
        {"坏 文件.docx", "error: The document is damaged.", FailureReason::ExportFailed,
         "The document is damaged."},
        {"ok1.docx", "one\ftwo", FailureReason::None, ""},
        {"locked.docx", "password", FailureReason::PasswordProtected, ""},
        {"locked.xlsx", "password", FailureReason::ExportFailed, "The password is incorrect."},
        {"crash.docx", "exit", FailureReason::EngineStopped, "ended during the call"},
        {"ok2.docx", "one", FailureReason::None, ""},
        {"hangs.docx", "hang", FailureReason::TimedOut, "within 6 s"},
        {"ok3.docx", "one", FailureReason::None, ""},
        {"slides.pptx", "one", FailureReason::EngineCannotStart, "PowerPoint.Application"},
        {"ok4.docx", "one\ftwo\fthree", FailureReason::None, ""},
    };
    QStringList documents;
    for (const auto& c : cases) documents << Document(QString::fromUtf8(c.name), c.text);
    test::MessageRecorder messages;

    const std::vector<Report> reports = Run(documents, 0, QStringLiteral(".jpg"));

    ASSERT_EQ(reports.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const DocumentResult& result = reports[i].result;
        EXPECT_EQ(FailureReasonKey(result.reason), FailureReasonKey(cases[i].reason))
            << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(cases[i].inError)))
            << result.error.toStdString();
        if (cases[i].reason == FailureReason::None) EXPECT_GE(result.pages, 1);
    }
    // The document that hung took the timeout and a little more, no longer.
    const auto hang = std::find_if(reports.begin(), reports.end(), [](const Report& r) {
        return r.result.reason == FailureReason::TimedOut;
    });
    ASSERT_NE(hang, reports.end());
    EXPECT_LT(hang->atMs - (hang - 1)->atMs, (kTimeout + 10) * 1000);
    EXPECT_EQ(messages.messages(), QStringList{Messages::CannotStartMsPpt()});

    // The office that hung was ended; the user's own still runs.
    unsigned long hungPid = 0;
    for (const Call& call : TakeCalls())
        if (call.line.startsWith(u"Open") && call.line.contains(u"hangs.docx")) hungPid = call.pid;
    ASSERT_NE(hungPid, 0u);
    EXPECT_FALSE(ProcessRuns(hungPid));
    EXPECT_EQ(usersOffice.state(), QProcess::Running);
    usersOffice.kill();
    usersOffice.waitForFinished();
}

TEST_F(ComExportTest, AStopEndsTheOfficeCallInProgress) {
    const QStringList documents{Document(QStringLiteral("hangs.docx"), "hang"),
                                Document(QStringLiteral("next.docx"), "one")};
    QTimer poll;
    const std::vector<Report> reports =
        Run(documents, 0, QStringLiteral(".png"), [&](ConvertWorker& worker) {
            // Stopped once the office is inside the Open that never answers.
            QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
                QFile log(m_log);
                if (!log.open(QIODevice::ReadOnly) || !log.readAll().contains("hangs.docx"))
                    return;
                poll.stop();
                worker.requestStop();
            });
            poll.start(50);
        });

    ASSERT_EQ(reports.size(), 2u) << "the next document was started";
    EXPECT_EQ(FailureReasonKey(reports[0].result.reason), FailureReasonKey(FailureReason::Stopped))
        << reports[0].result.error.toStdString();
    unsigned long hungPid = 0;
    for (const Call& call : TakeCalls())
        if (call.line.startsWith(u"Open")) hungPid = call.pid;
    ASSERT_NE(hungPid, 0u);
    EXPECT_FALSE(ProcessRuns(hungPid));
}

}  // namespace
