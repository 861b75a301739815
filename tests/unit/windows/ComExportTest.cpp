// The exports through real COM, against the recording automation server registered in the
// Wine prefix under the six ProgIDs, which lives and behaves as the suites do (its Moods.h):
// the calls each family makes, in order and with their argument types and values, the page
// images of whole runs, what becomes of a document whose office fails, never answers, dies or
// asks for a password, and that the user's own offices and documents are left as they were.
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
#include <QThread>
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
        return {macrosOff, "DisplayAlerts put i4 0", "Documents get ",
                "Open method ref bstr " + d + ", ref i2 0, ref i2 1, ref i2 0, ref bstr \"" +
                    kNoPassword + "\", " + Times(7, "ref missing") +
                    ", ref i2 0, ref missing, ref i2 1, ref missing",
                "ExportAsFixedFormat method bstr " + p +
                    ", i4 17, bool false, i4 0, i4 0, i4 0, i4 0, i4 0, bool true, bool true, "
                    "i4 2, bool true, bool true, bool false, ref missing",
                "Close method ref i2 0, " + Times(2, "ref missing"), "Count get ",
                "Quit method ref i2 0, " + Times(2, "ref missing")};
    if (family == u"spreadsheet")
        return {"Hwnd get ", macrosOff, "DisplayAlerts put bool false",
                "AskToUpdateLinks put bool false", "Visible put bool false",
                "UserControl put bool false", "Workbooks get ",
                "Open method bstr " + d + ", i2 0, i2 1, missing, bstr \"" + kNoPassword +
                    "\", " + Times(10, "missing"),
                "ExportAsFixedFormat method i4 0, bstr " + p + ", " + Times(5, "missing") +
                    ", i2 0, missing",
                "Calculation put i4 0", "CalculateBeforeSave put bool false",
                "DisplayAlerts put bool false", "Close method bool false", "Count get ",
                "Quit method "};
    return {"Hwnd get ", macrosOff, "DisplayAlerts put i4 1", "Presentations get ",
            "Open method bstr " + d + ", i4 -1, i4 0, i4 0",
            "SaveAs method bstr " + p + ", i4 32, i4 -1", "Close method ", "Count get ",
            "Quit method "};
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
        // Every office of these tests asks the questions a suite asks when it is not told
        // otherwise: an export that leaves one open waits until the timeout.
        ASSERT_EQ(Register(QStringLiteral("dialogs")), 0);
        m_savedSettings = TheRunSettings();
        qputenv("DRAVELLO_ENGINE_TIMEOUT", QByteArray::number(kTimeout));
    }
    void TearDown() override {
        for (QProcess* office : m_usersOffices) {
            office->kill();
            office->waitForFinished();
            delete office;
        }
        test::RunRecordingServer({"/unregister"});
        TheRunSettings() = m_savedSettings;
        qunsetenv("DRAVELLO_ENGINE_TIMEOUT");
    }

    // Registers the six servers (or `progIds`) in `moods`.
    int Register(const QString& moods, const QStringList& progIds = {}) {
        return test::RunRecordingServer(QStringList{"/register", m_log, "/moods:" + moods} +
                                        progIds);
    }

    // An office the user had open before the run, with a document of theirs in it.
    QProcess* StartUsersOffice(const char* family, const char* suite) {
        auto* office = new QProcess;
        office->start(test::RecordingServerProgram(), {family, suite, m_log, "dialogs"});
        EXPECT_TRUE(office->waitForStarted());
        m_usersOffices.push_back(office);
        // It has registered itself once its first line is in the log.
        for (int i = 0; i < 200 && !LogLines().join(u'\n').contains(
                                       QString::number(office->processId()) + "\tstarted");
             ++i)
            QThread::msleep(50);
        return office;
    }

    // The log's lines so far, split into their fields, leaving the log as it is.
    QList<QStringList> LogFields() {
        QList<QStringList> fields;
        for (const QString& line : LogLines()) fields << line.split(u'\t');
        return fields;
    }
    QStringList LogLines() {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The server processes that COM started for the run, still running.
    QStringList RunsOfficesLeft() {
        QStringList left;
        for (const QStringList& f : LogFields())
            if (f.size() >= 5 && f[2] == u"started" && f[4] == u"embedding" &&
                test::ProcessRuns(f[1].toULong()))
                left << f[0] + " " + f[1];
        return left;
    }

    // What the run did to the user's office `office`: every line but its start.
    QStringList TouchedInUsersOffice(const QProcess& office) {
        QStringList touched;
        const QString pid = QString::number(office.processId());
        for (const QStringList& f : LogFields())
            if (f.size() >= 5 && f[1] == pid && f[2] != u"started") touched << f.mid(2).join(u' ');
        return touched;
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

    // A run of `documents` (Microsoft Office, PNG) stopped as soon as the log holds `text`.
    std::vector<Report> RunStoppedOnceTheLogHas(const QStringList& documents, const char* text) {
        QTimer poll;
        return Run(documents, 0, QStringLiteral(".png"), [&](ConvertWorker& worker) {
            QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
                if (!LogLines().join(u'\n').contains(QString::fromUtf8(text))) return;
                poll.stop();
                worker.requestStop();
            });
            poll.start(50);
        });
    }

    QTemporaryDir m_dir;
    QString m_log;
    RunSettings m_savedSettings;
    int m_runs = 0;
    std::vector<QProcess*> m_usersOffices;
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
    const QProcess* usersOffice = StartUsersOffice("word", "ms");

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
        if (cases[i].reason == FailureReason::None) {
            EXPECT_GE(result.pages, 1);
        }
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
    EXPECT_FALSE(test::ProcessRuns(hungPid));
    EXPECT_EQ(usersOffice->state(), QProcess::Running);
}

TEST_F(ComExportTest, AStopEndsTheOfficeCallInProgress) {
    const QStringList documents{Document(QStringLiteral("hangs.docx"), "hang"),
                                Document(QStringLiteral("next.docx"), "one")};
    // Stopped once the office is inside the Open that never answers.
    const std::vector<Report> reports = RunStoppedOnceTheLogHas(documents, "hangs.docx");

    ASSERT_EQ(reports.size(), 2u) << "the next document was started";
    EXPECT_EQ(FailureReasonKey(reports[0].result.reason), FailureReasonKey(FailureReason::Stopped))
        << reports[0].result.error.toStdString();
    unsigned long hungPid = 0;
    for (const Call& call : TakeCalls())
        if (call.line.startsWith(u"Open")) hungPid = call.pid;
    ASSERT_NE(hungPid, 0u);
    EXPECT_FALSE(test::ProcessRuns(hungPid));
}

// The kinds of document of the table below, as the recording server plays them.
struct Behaviour {
    const char* name;
    QByteArray text;
};
const Behaviour kGood{"good", "one\ftwo"};
const Behaviour kPassword{"password", "password"};
const Behaviour kDamaged{"damaged", "error: The document is damaged."};
const Behaviour kHangs{"hangs", "hang"};
const Behaviour kDies{"dies", "exit"};

// Every family in both suites, with every kind of document: each fails for its own reason,
// and afterwards no office that the run started is left running (a failed document's office
// is quit as a good one's is), while the offices the user had open still run, untouched, with
// their documents open.
TEST_F(ComExportTest, NoOfficeOfTheRunIsLeftAndTheUsersAreUntouched) {
    const struct {
        const char* family;
        const char* extension;
        const Behaviour& behaviour;
        FailureReason reason;
    } cases[] = {
        {"word", ".docx", kGood, FailureReason::None},
        {"word", ".docx", kPassword, FailureReason::PasswordProtected},
        {"word", ".docx", kDamaged, FailureReason::ExportFailed},
        {"word", ".docx", kHangs, FailureReason::TimedOut},
        {"word", ".docx", kDies, FailureReason::EngineStopped},
        {"spreadsheet", ".xlsx", kGood, FailureReason::None},
        {"spreadsheet", ".xlsx", kPassword, FailureReason::ExportFailed},
        {"spreadsheet", ".xlsx", kDamaged, FailureReason::ExportFailed},
        {"spreadsheet", ".xlsx", kHangs, FailureReason::TimedOut},
        {"spreadsheet", ".xlsx", kDies, FailureReason::EngineStopped},
        // (Open of a presentation takes no password: its prompt waits until the timeout.)
        {"presentation", ".pptx", kGood, FailureReason::None},
        {"presentation", ".pptx", kPassword, FailureReason::TimedOut},
        {"presentation", ".pptx", kDamaged, FailureReason::ExportFailed},
        {"presentation", ".pptx", kHangs, FailureReason::TimedOut},
        {"presentation", ".pptx", kDies, FailureReason::EngineStopped},
    };
    for (const int suite : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "suite " << suite);
        const char* suiteName = suite == 0 ? "ms" : "wps";
        const QProcess* usersWord = StartUsersOffice("word", suiteName);
        const QProcess* usersSpreadsheet = StartUsersOffice("spreadsheet", suiteName);
        QStringList documents;
        for (const auto& c : cases)
            documents << Document(QStringLiteral("%1 %2%3")
                                      .arg(QLatin1String(c.behaviour.name), QString::number(suite),
                                           QLatin1String(c.extension)),
                                  c.behaviour.text);

        const std::vector<Report> reports = Run(documents, suite, QStringLiteral(".png"));

        ASSERT_EQ(reports.size(), std::size(cases) + 1);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << cases[i].family << ", " << cases[i].behaviour.name);
            EXPECT_EQ(FailureReasonKey(reports[i].result.reason),
                      FailureReasonKey(cases[i].reason))
                << reports[i].result.error.toStdString();
        }
        EXPECT_EQ(RunsOfficesLeft(), QStringList());
        for (const QProcess* office : {usersWord, usersSpreadsheet}) {
            EXPECT_EQ(office->state(), QProcess::Running);
            EXPECT_EQ(TouchedInUsersOffice(*office), QStringList());
        }
        // No owner file beside any document.
        EXPECT_EQ(QDir(QFileInfo(documents.first()).path()).entryList({"~$*"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

// The presentation program runs one instance per user: the run's presentations open in the
// one the user has open. It gets no settings and no Quit, its presentation stays open, and a
// presentation of the run that waits for ever there (a password prompt) fails as timed out
// without its process being ended: the run goes on.
TEST_F(ComExportTest, PresentationsOpenInTheUsersOwnInstanceWhichIsLeftAsItWas) {
    for (const int suite : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "suite " << suite);
        QProcess* users = StartUsersOffice("presentation", suite == 0 ? "ms" : "wps");
        const unsigned long usersPid = static_cast<unsigned long>(users->processId());
        const QString prefix = QString::number(suite);
        const QStringList documents{Document(prefix + "a.pptx", "one\ftwo"),
                                    Document(prefix + "locked.pptx", "password"),
                                    Document(prefix + "damaged.pptx", "error: damaged"),
                                    Document(prefix + "b.pptx", "one")};
        bool endedByTheRun = false;
        QTimer user;
        QElapsedTimer asked;
        const std::vector<Report> reports =
            Run(documents, suite, QStringLiteral(".jpg"), [&](ConvertWorker&) {
                // The user answers the prompt only well after the timeout (Wine cannot cancel
                // a call in progress; Windows cancels it at the timeout).
                QObject::connect(&user, &QTimer::timeout, &user, [&] {
                    if (!LogLines().join(u'\n').contains(prefix + "locked.pptx")) return;
                    if (!asked.isValid()) asked.start();
                    if (asked.elapsed() < (kTimeout + 3) * 1000) return;
                    user.stop();
                    endedByTheRun = !test::ProcessRuns(usersPid);
                    test::AnswerRecordingServer(usersPid);
                });
                user.start(100);
            });

        ASSERT_EQ(reports.size(), 5u);
        const FailureReason expected[] = {FailureReason::None, FailureReason::TimedOut,
                                          FailureReason::ExportFailed, FailureReason::None};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FailureReasonKey(reports[i].result.reason), FailureReasonKey(expected[i]))
                << i << ": " << reports[i].result.error.toStdString();
        EXPECT_TRUE(reports[1].result.error.contains("left running"));
        EXPECT_FALSE(endedByTheRun);
        EXPECT_EQ(users->state(), QProcess::Running);
        const QStringList touched = TouchedInUsersOffice(*users);
        EXPECT_TRUE(touched.filter(QRegularExpression("^(Quit|\\w+ put)|user document")).isEmpty())
            << touched.join(u'\n').toStdString();
        EXPECT_EQ(touched.filter(QRegularExpression("^Open ")).size(), 4);
        EXPECT_EQ(RunsOfficesLeft(), QStringList());
        EXPECT_EQ(QDir(QFileInfo(documents.first()).path()).entryList({"~$*"}, QDir::Files | QDir::Hidden),
                  QStringList());
        TakeCalls();
    }
}

// A suite that is busy rejects calls, or answers that it cannot take them now: they are made
// again until it answers, and the documents convert.
TEST_F(ComExportTest, ABusyOfficeIsAskedAgainUntilItAnswers) {
    for (const char* moods : {"dialogs,rejects=4", "dialogs,retrylater=4"}) {
        SCOPED_TRACE(moods);
        ASSERT_EQ(Register(QLatin1String(moods)), 0);
        const QStringList documents{Document("busy.docx", "one"), Document("busy.xlsx", "one"),
                                    Document("busy.pptx", "one")};
        const std::vector<Report> reports = Run(documents, 0, QStringLiteral(".png"));
        ASSERT_EQ(reports.size(), 4u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FailureReasonKey(reports[i].result.reason), FailureReasonKey(FailureReason::None))
                << reports[i].result.error.toStdString();
        const QStringList log = LogLines();
        EXPECT_FALSE(log.filter(QRegularExpression("busy\t-\trejected|\trejected 0x8001010A")).isEmpty());
        EXPECT_EQ(RunsOfficesLeft(), QStringList());
        TakeCalls();
    }
}

// A document the user opens in the run's own hidden office while it works (the word processor
// takes it in the same instance, the spreadsheet a double-clicked workbook) is not closed: that
// office is shown and left to the user instead of quit.
TEST_F(ComExportTest, AnOfficeHoldingADocumentOfTheUsersIsHandedToTheUser) {
    ASSERT_EQ(Register("dialogs,user-opens", {"Word.Application", "Excel.Application"}), 0);
    const QStringList documents{Document("mine.docx", "one"), Document("mine.xlsx", "one")};
    const std::vector<Report> reports = Run(documents, 0, QStringLiteral(".png"));
    ASSERT_EQ(reports.size(), 3u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(FailureReasonKey(reports[i].result.reason), FailureReasonKey(FailureReason::None))
            << reports[i].result.error.toStdString();
    const QStringList left = RunsOfficesLeft();
    EXPECT_EQ(left.size(), 2) << left.join(u", ").toStdString();
    const QStringList log = LogLines();
    for (const char* progId : {"Word.Application", "Excel.Application"}) {
        SCOPED_TRACE(progId);
        const QStringList lines = log.filter(QRegularExpression(QStringLiteral("^%1\t").arg(QLatin1String(progId))));
        EXPECT_EQ(lines.filter("\tQuit\t").size(), 0);
        EXPECT_EQ(lines.filter("\tuser document\t-\tclosed").size(), 0);
        EXPECT_EQ(lines.filter("\tVisible\tput\tbool true").size(), 1);
    }
    for (const QString& office : left) {
        const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, office.section(u' ', 1).toULong());
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

// An office that never hands out its application (a dialog at its start) holds up only its
// own document, which fails as the suite not starting; the process it started is ended, and a
// stop during such a start ends the run.
TEST_F(ComExportTest, AnOfficeThatNeverStartsTimesOutAndAStopEndsIt) {
    ASSERT_EQ(Register("dialogs,hang-creation", {"Word.Application"}), 0);
    {
        test::MessageRecorder messages;
        const QStringList documents{Document("never.docx", "one"), Document("fine.xlsx", "one")};
        const std::vector<Report> reports = Run(documents, 0, QStringLiteral(".png"));
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(FailureReasonKey(reports[0].result.reason),
                  FailureReasonKey(FailureReason::EngineCannotStart))
            << reports[0].result.error.toStdString();
        EXPECT_TRUE(reports[0].result.error.contains("did not start within 6 s"));
        EXPECT_EQ(FailureReasonKey(reports[1].result.reason), FailureReasonKey(FailureReason::None));
        EXPECT_EQ(messages.messages(), QStringList{Messages::CannotStartMsWord()});
        EXPECT_EQ(RunsOfficesLeft(), QStringList());
    }
    TakeCalls();
    const std::vector<Report> reports = RunStoppedOnceTheLogHas(
        {Document("never.docx", "one"), Document("next.docx", "one")}, "creation\t-\thangs");
    ASSERT_EQ(reports.size(), 2u) << "the next document was started";
    EXPECT_EQ(FailureReasonKey(reports[0].result.reason), FailureReasonKey(FailureReason::Stopped))
        << reports[0].result.error.toStdString();
    EXPECT_EQ(RunsOfficesLeft(), QStringList());
}

}  // namespace
