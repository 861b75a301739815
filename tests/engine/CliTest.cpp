/*
 * Runs the real dravello-cli program as a child process and holds what it leaves behind against
 * what it says: exit status, lines on standard error, JSON report, page files and temp folder. A
 * test lays out documents in the fixture's temporary folder, starts the program with TMPDIR
 * pointing into that folder, and then reads the report and the run folder, so that a leftover file
 * or process can be put down to that run. Page counts come from a separate LibreOffice export, and
 * the same documents are also run twice and with one engine and three. The exit statuses met are 0
 * when everything was converted, 1 or 3 when a document failed, 2 for a usage error and 130 after
 * a signal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include "EngineTestSupport.h"
#include "TestSupport.h"
#include "office/EngineProtocol.h"

using namespace dravello;

namespace {

// The application object that Qt's process and event classes rely on. It is made on the first call
// and lives until the test binary ends. QCoreApplication keeps references to argc and argv, so
// these are static too: locals would be gone while Qt still reads them.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "CliTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// What a finished run gave back. An exit code of -1 stands for a process that did not end by
// itself, which no expected status equals, so a crash cannot pass for an ordinary failure.
struct CliResult {
    int exitCode = -1;
    QString stdErr;
};

// Runs dravello-cli in `workDir` with its own temp folder `tempDir` and `variables` set.
CliResult RunCli(const QStringList& arguments, const QString& workDir, const QString& tempDir,
                 const QMap<QString, QString>& variables = {}) {
    QProcess process;
    process.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The caller's variables go in after TMPDIR and replace inherited ones of the same name. A
    // test can thus hand over a PATH of its own, while everything else comes from the environment
    // of the test binary.
    env.insert("TMPDIR", tempDir);
    for (auto it = variables.begin(); it != variables.end(); ++it) env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.start(test::ProgramPath("dravello-cli"), arguments);
    // Waits up to five minutes. A time-out is noted as a failure but does not end the helper; a
    // process still running is killed when the QProcess goes out of scope.
    EXPECT_TRUE(process.waitForFinished(300000));
    CliResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.stdErr = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Page counts of the PDFs that LibreOffice exports from `documents`, on its own.
QMap<QString, int> ReferencePageCounts(const QStringList& documents, const QString& workDir) {
    // The export gets a profile folder of its own. With the user's default profile, soffice would
    // hand the documents to an office already running there and return at once, perhaps before the
    // PDFs exist.
    QProcess soffice;
    soffice.start("soffice", QStringList{"--headless", "--norestore",
                                         "-env:UserInstallation=file://" + workDir + "/profile",
                                         "--convert-to", "pdf", "--outdir", workDir + "/pdf"} +
                                 documents);
    EXPECT_TRUE(soffice.waitForFinished(300000));
    QMap<QString, int> pages;
    for (const QString& document : documents) {
        // The PDF takes the document's name up to its last dot: "a.b.docx" gives "a.b.pdf". Two
        // documents that differ only in folder or extension would therefore share one PDF, so the
        // list must hold distinct base names.
        const QString pdf = workDir + "/pdf/" + QFileInfo(document).completeBaseName() + ".pdf";
        QProcess info;
        info.start("pdfinfo", {pdf});
        info.waitForFinished();
        const auto match = QRegularExpression("Pages:\\s+(\\d+)")
                               .match(QString::fromUtf8(info.readAllStandardOutput()));
        // A PDF that is missing or that pdfinfo cannot read leaves no "Pages:" line and counts as
        // -1, which the caller's check for more than zero pages turns into a failure.
        pages[document] = match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    return pages;
}

// Replaces whatever the file held before, as WriteOnly truncates. The content is flushed and the
// file closed when `file` goes out of scope, so a program started after the call sees all of it.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The report of a run: its "documents", with each document folder relative to the run folder.
QJsonArray ReportedDocuments(const QString& reportPath) {
    QFile file(reportPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray documents;
    for (const auto& value : report["documents"].toArray()) {
        QJsonObject document = value.toObject();
        // Cutting out the run folder lets reports of two runs be compared as a whole: with the run
        // folder "/t/out/R", the document folder "/t/out/R/text" becomes "/text".
        document["documentFolder"] =
            document["documentFolder"].toString().remove(report["runFolder"].toString());
        documents << document;
    }
    return documents;
}

// The names of the processes whose environment sets TMPDIR to `tempDir` or a folder in it: a
// dravello-cli started with that temp folder and the engines it started.
QStringList ProcessesWithTempDir(const QString& tempDir) {
    // Entries in /proc/PID/environ are separated by NUL bytes, and each is compared as a whole or
    // up to a slash. For "/t/tmp" this accepts "/t/tmp" and "/t/tmp/x" but not "/t/tmp2".
    const QByteArray prefix = "TMPDIR=" + QFile::encodeName(tempDir);
    QStringList names;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // Entries of /proc that are no process have no such file, another user's process may not
        // be read, and a process may end between the listing and this line. They are passed over.
        if (!environ.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& variable : environ.readAll().split('\0')) {
            if (variable != prefix && !variable.startsWith(prefix + '/')) continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            // The kernel ends the name with a newline, hence the trimming. If the process has gone
            // by now, its number stands in, so that the list still shows that something was
            // running.
            names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed())
                                                     : pid);
            // One match is enough; going on could list the same process twice.
            break;
        }
    }
    return names;
}

// Names, not paths, of the folders a run makes by itself in its output directory when no
// --run-folder is given. Files beside them, such as a JSON report, are not counted.
QStringList RunFolders(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("转换结果*")}, QDir::Dirs);
}

// Gives each test a temporary folder of its own, as googletest makes a new fixture object per
// test. The folder is deleted with the object, along with everything the runs wrote there.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        // Without a valid folder the paths below would point elsewhere, so the test ends here.
        // App() comes first because the tests go on to use QProcess.
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"work", "tmp", "out", "reference"}) QDir(m_dir.path()).mkdir(sub);
    }
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
};

}  // namespace

// Converts the example folder and checks each document's page count three ways: the number in the
// report, the number of files in its folder, and the pages of a PDF that LibreOffice exports
// separately. The totals in the report and on standard error must agree with the sum.
TEST_F(CliTest, ConvertsTheExamplesWithThePagesOfTheirPdfs) {
    const QString examples = test::SourcePath("examples");
    const QString report = Path("out/report.json");
    const CliResult run =
        RunCli({"-o", Path("out"), "--json", report, examples}, Path("work"), Path("tmp"));
    ASSERT_EQ(run.exitCode, 0) << run.stdErr.toStdString();

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray documents = json["documents"].toArray();
    QStringList paths;
    for (const auto& d : documents) paths << d.toObject()["path"].toString();
    // Guards the loop below: with an empty or unreadable report it would run zero times and check
    // nothing.
    ASSERT_EQ(paths.size(), 4);

    const QMap<QString, int> expected = ReferencePageCounts(paths, Path("reference"));
    int total = 0;
    for (const auto& d : documents) {
        const QJsonObject doc = d.toObject();
        const QString path = doc["path"].toString();
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(doc["status"].toString(), "converted");
        // A reference export that failed gives -1, or 0 for a path that is not in the map. This
        // line tells such a failure apart from a wrong count by the program.
        EXPECT_GT(expected[path], 0);
        EXPECT_EQ(doc["pages"].toInt(), expected[path]);
        const QDir folder(doc["documentFolder"].toString());
        EXPECT_EQ(folder.entryList(QDir::Files).size(), expected[path]);
        // Page files are numbered from zero, so a document of three pages has "0.jpg" as its
        // first.
        EXPECT_TRUE(folder.exists("0.jpg"));
        total += expected[path];
    }
    EXPECT_EQ(json["pages"].toInt(), total);
    // Exactly one run folder, and the one that the report names. The report lies in the same
    // directory but is a file, so it does not show up here.
    EXPECT_EQ(RunFolders(Path("out")),
              QStringList{QFileInfo(json["runFolder"].toString()).fileName()});
    EXPECT_TRUE(run.stdErr.contains(QStringLiteral("Pages written: %1").arg(total)));
    // No file is left behind in the temp folder, and nothing in the working directory.
    QStringList left;
    for (QDirIterator it(Path("tmp"), QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        left << it.next();
    EXPECT_EQ(left.join(u' ').toStdString(), "");
    EXPECT_EQ(QDir(Path("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' '), "");
}

TEST_F(CliTest, TwoRunsInTheSameSecondShareTheRunFolderButNoDocumentFolder) {
    // Both start just after a second has begun, so that they name the same run folder; on a
    // machine so busy that they straddle two seconds, they are started again.
    const QString examples = test::SourcePath("examples");
    // Each attempt has an output directory of its own. Folders left by an attempt that straddled
    // two seconds would otherwise be counted with those of the next.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const QString out = Path(QStringLiteral("out/%1").arg(attempt));
        QDir().mkpath(out);
        // Sleeps until about 20 ms into the next second: at .350 it waits 670 ms, at .999 only 21
        // ms. The pair then has nearly a full second in which to choose its run folder name.
        QThread::msleep(1020 - QTime::currentTime().msec());
        QProcess runs[2];
        // Both processes are started before either is waited for; waiting inside this loop would
        // run them one after the other.
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TMPDIR", Path("tmp"));
            runs[i].setProcessEnvironment(env);
            runs[i].start(test::ProgramPath("dravello-cli"),
                          {"-o", out, "--json", out + QStringLiteral("/%1.json").arg(i), examples});
        }
        QJsonObject reports[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(runs[i].waitForFinished(300000));
            ASSERT_EQ(runs[i].exitCode(), 0) << runs[i].readAllStandardError().toStdString();
            QFile file(out + QStringLiteral("/%1.json").arg(i));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            reports[i] = QJsonDocument::fromJson(file.readAll()).object();
        }
        const QString runFolder = reports[0]["runFolder"].toString();
        // Different names mean that the runs fell into different seconds and never competed for a
        // folder, so this attempt proves nothing and the next one begins.
        if (reports[1]["runFolder"].toString() != runFolder) continue;

        // Every document of both runs in a folder of its own, with all of its pages.
        QMap<QString, int> pagesByFolder;
        // The two maps look for different faults. A folder used by both runs would collapse into
        // one key of the first, leaving fewer than twice the number of documents: 4 documents must
        // give 8 folders. The second gathers both runs' counts under the document's path.
        QMap<QString, QList<int>> pagesByDocument;
        for (const QJsonObject& report : reports) {
            for (const auto& d : report["documents"].toArray()) {
                const QJsonObject doc = d.toObject();
                EXPECT_EQ(doc["status"].toString(), "converted");
                pagesByFolder[doc["documentFolder"].toString()] = doc["pages"].toInt();
                pagesByDocument[doc["path"].toString()] << doc["pages"].toInt();
            }
        }
        const qsizetype documents = reports[0]["documents"].toArray().size();
        ASSERT_GT(documents, 0);
        EXPECT_EQ(pagesByFolder.size(), 2 * documents);
        EXPECT_EQ(QDir(runFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                  2 * documents);
        for (auto folder = pagesByFolder.cbegin(); folder != pagesByFolder.cend(); ++folder) {
            SCOPED_TRACE(folder.key().toStdString());
            EXPECT_GT(folder.value(), 0);
            EXPECT_EQ(QDir(folder.key()).entryList(QDir::Files).size(), folder.value());
        }
        EXPECT_EQ(pagesByDocument.size(), documents);
        // A list of two equal numbers is expected, so this fails both when the runs disagree on
        // the pages and when a document was reported once or three times.
        for (const QList<int>& pages : pagesByDocument) EXPECT_EQ(pages, QList<int>(2, pages[0]));
        return;
    }
    // Reached only when all three attempts straddled a second. That counts as a failure, as the
    // case under test never came about.
    FAIL() << "the two runs never started in the same second";
}

TEST_F(CliTest, ExitStatus) {
    // Its name holds text markers ("%1"), which must come out in the progress lines as they are.
    const QString letter = Path("letter 100%1 %2.doc");
    ASSERT_TRUE(QFile::copy(test::SourcePath("examples/english-letter.doc"), letter));
    // Random bytes under a Word name (fixed ones: a random start of "<" would pass for markup).
    ASSERT_TRUE(QFile::copy(test::FixturePath("random.docx"), Path("corrupt.docx")));
    QFile notADir(Path("file"));
    ASSERT_TRUE(notADir.open(QIODevice::WriteOnly));
    notADir.close();

    // One command line with the status it must end with and a piece of text that must appear
    // somewhere on standard error.
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        QString stdErrHas;
    };
    // Status 2 means that the command line was refused before any work, 3 that a document failed
    // for good, even though the letter beside it in the same run is converted.
    const Case cases[] = {
        {"all converted", {letter}, 0, "[1/1] converted " + letter + ": "},
        {"one corrupt",  // failed for good: a new try would not change it
         {Path("corrupt.docx"), letter},
         3,
         "failed " + Path("corrupt.docx") + ": not a document of its kind"},
        {"unknown option", {"--colour", letter}, 2, "Unknown option 'colour'"},
        {"no path", {}, 2, "no document or folder given"},
        {"missing path", {Path("missing.docx")}, 2, "no such file or folder"},
        {"missing output", {"-o", Path("missing"), letter}, 2, "does not exist"},
        {"output is a file", {"-o", Path("file"), letter}, 2, "is not a directory"},
        {"bad format", {"-f", "gif", letter}, 2, "invalid value \"gif\" for --format"},
        {"bad size", {"--size", "huge", letter}, 2, "invalid value \"huge\" for --size"},
        {"bad jobs", {"-j", "0", letter}, 2, "invalid value \"0\" for --jobs"},
        {"one render thread", {"--jobs", "1", letter}, 0, "[1/1] converted " + letter + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A working directory per case, because a run without -o writes there. The count of run
        // folders below then belongs to this case alone.
        const QString work = Path(QStringLiteral("work/") + c.name);
        QDir().mkpath(work);
        const CliResult run = RunCli(c.arguments, work, Path("tmp"));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.stdErr.toStdString();
        EXPECT_TRUE(run.stdErr.contains(c.stdErrHas)) << run.stdErr.toStdString();
        // A failed export's document line says why; the rasteriser's line about the missing
        // PDF would only repeat it.
        EXPECT_FALSE(run.stdErr.contains("cannot open document")) << run.stdErr.toStdString();
        // The output directory defaults to the working directory; usage errors start nothing.
        EXPECT_EQ(RunFolders(work).size(), c.exitCode == 2 ? 0 : 1);
    }
}

// A run folder that cannot be used ends the program with its line before any document, while
// the first engine is still starting: exit 2, no engine left running, nothing made in the run
// folder or the temp folder.
TEST_F(CliTest, AnUnusableRunFolderExitsWithUsageErrorAndLeavesNothing) {
    const QString letter = test::SourcePath("examples/english-letter.doc");
    // An empty `file` means that the run folder itself is the obstacle; otherwise the named entry
    // inside the run folder is.
    const struct {
        const char* name;
        const char* file;  // made a file where the run wants a folder
        const char* stdErrHas;
    } cases[] = {
        {"journal folder is a file", ".dravello", "cannot keep a journal in the run folder"},
        {"journal folder is a dangling link", ".dravello",
         "cannot keep a journal in the run folder"},
        {"run folder is a file", "", "is not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = Path(QStringLiteral("out/") + c.name);
        const QString run = base + "/run", temp = base + "/tmp";
        ASSERT_TRUE(QDir().mkpath(run));
        ASSERT_TRUE(QDir().mkpath(temp));
        const QString file = *c.file ? run + u'/' + c.file : run;
        // mkpath has just made the run folder, and it must go before a file can take its name.
        // rmdir removes only an empty folder, which this one still is.
        if (!*c.file) ASSERT_TRUE(QDir().rmdir(run));
        // The link points at a path that does not exist. Were the program to follow it and create
        // the target, "nowhere" would appear in `base` and the comparison with `before` would
        // fail.
        if (QString(c.name).contains("link"))
            ASSERT_TRUE(QFile::link(base + "/nowhere", file));
        else
            WriteFile(file, "not a folder");
        const QStringList before = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                        QDir::Hidden | QDir::System);

        const CliResult result = RunCli({"--run-folder", run, letter}, Path("work"), temp);

        EXPECT_EQ(result.exitCode, 2) << result.stdErr.toStdString();
        EXPECT_TRUE(result.stdErr.contains(c.stdErrHas)) << result.stdErr.toStdString();
        // The temp folder is used by this case alone, so any process found with it was started by
        // this run. An engine that outlived the program would be named here.
        EXPECT_EQ(ProcessesWithTempDir(temp), QStringList());
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                       QDir::System),
                  before);
        // The obstacle must still be the only entry. QDir leaves dangling links out of a listing
        // unless QDir::System is given, so without that filter the link case would find nothing.
        if (*c.file)
            EXPECT_EQ(QDir(run).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                          QDir::System),
                      QStringList{c.file});
    }
}

// Stops a run by a signal after its first document and checks that it still ends in an orderly
// way: its own exit status, a report that covers every document, and an empty temp folder.
TEST_F(CliTest, InterruptOrHangUpStopsTheRunAndCleansUp) {
    const QString documents = Path("documents");
    QDir().mkpath(documents);
    // Eight documents leave plenty of work to do when the signal arrives after the first; a run
    // that had already finished would exit with 0.
    for (int i = 0; i < 8; ++i)
        QFile::copy(test::SourcePath("examples/chinese-report.docx"),
                    QStringLiteral("%1/report%2.docx").arg(documents).arg(i));

    // Ctrl-C, and the terminal closed (or the remote session dropped).
    for (const int signalNumber : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        const QString report = Path(QStringLiteral("out/report%1.json").arg(signalNumber));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", Path("tmp"));
        process.setProcessEnvironment(env);
        process.start(test::ProgramPath("dravello-cli"),
                      {"-o", Path("out"), "--json", report, documents});
        // waitForReadyRead() watches the current read channel, which is standard output by
        // default. The progress lines come on standard error, so without this the loop below would
        // not wake for them.
        process.setReadChannel(QProcess::StandardError);
        QByteArray stdErr;
        // Waits for the first document's line, so that the signal meets a run in full work. The
        // loop also ends when nothing arrives for two minutes or the process exits, and the
        // assertion after it then fails.
        while (!stdErr.contains("[1/8]") && process.waitForReadyRead(120000))
            stdErr += process.readAllStandardError();
        ASSERT_TRUE(stdErr.contains("[1/8]")) << stdErr.toStdString();
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        ASSERT_TRUE(process.waitForFinished(60000));
        stdErr += process.readAllStandardError();

        // NormalExit shows that the program handled the signal; had the signal killed it, Qt would
        // report CrashExit. Both signals must give 130, the status shells use for SIGINT (128 +
        // 2), though SIGHUP by the same count would be 129.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 130) << stdErr.toStdString();
        EXPECT_TRUE(stdErr.contains("Interrupted.")) << stdErr.toStdString();
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonArray reported =
            QJsonDocument::fromJson(file.readAll()).object()["documents"].toArray();
        // Documents that were never begun are reported as well. The last of the eight is the one
        // looked at, being the furthest from the document already done.
        ASSERT_EQ(reported.size(), 8);
        EXPECT_EQ(reported.last().toObject()["status"].toString(), "stopped");
        EXPECT_EQ(reported.last().toObject()["reason"].toString(), "stopped");
        // Not a file nor a folder left in the temp folder.
        QStringList left;
        // Stricter than the check after an ordinary run in the first test, which looks for files
        // only: here an empty folder left behind fails too.
        for (QDirIterator it(Path("tmp"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            left << it.next();
        EXPECT_EQ(left.join(u' ').toStdString(), "");
    }
}

// Every failed document says why, on its line, in the summary and in the JSON report. One
// run meets each reason the engine, its watchdog or the worker can give; the engine's
// watchdog is tried with the helper's test switch that makes it stop answering.
TEST_F(CliTest, EachFailedDocumentSaysWhy) {
    const QString in = Path("in");
    QDir().mkpath(in);
    const auto copy = [&](const char* fixture, const QString& name) {
        EXPECT_TRUE(QFile::copy(test::FixturePath(fixture), in + u'/' + name));
        return in + u'/' + name;
    };
    const QString hang = Path("hang");
    // The switch is a file that holds the name of the document to hang on. The others in the run
    // have different names and are answered as usual.
    WriteFile(hang, "hangs.docx");
    const QString fifo = in + QStringLiteral("/pipe.doc");
    // A named pipe with a Word name. Opening it for reading would block until something writes to
    // it, and nothing here does, so the run has to see what it is before reading it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The order matters: the documents are passed in this order and the report is compared with
    // the table by index.
    const struct {
        QString document;
        const char* reason;  // JSON "reason"; "" for converted
    } cases[] = {
        {copy("text.docx", "hangs.docx"), "timed-out"},  // its load meets the switch
        {copy("protected.doc", "protected.doc"), "password"},
        {copy("random.docx", "random.docx"), "not-its-kind"},
        {copy("empty.docx", "empty.docx"), "not-its-kind"},
        {copy("sheet-named.doc", "sheet.doc"), "not-its-kind"},
        {fifo, "not-a-file"},
        {copy("text.docx", "UPPER.DOCX"), ""},
        {copy("comment.doc", "comment.doc"), ""},
    };
    QStringList arguments{"-o", Path("out"), "--json", Path("out/report.json"), "--timeout", "10"};
    for (const auto& c : cases) arguments << c.document;
    const CliResult run =
        RunCli(arguments, Path("work"), Path("tmp"), {{engine_protocol::kHangFileVariable, hang}});
    // Status 1, unlike the 3 that ExitStatus expects when its only failure is one for good; a
    // time-out is among the failures here.
    EXPECT_EQ(run.exitCode, 1) << run.stdErr.toStdString();
    QFile file(Path("out/report.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray reported =
        QJsonDocument::fromJson(file.readAll()).object()["documents"].toArray();
    // Checked before the loop, which indexes `cases` by the report's length and would read past
    // its end if the report were longer.
    ASSERT_EQ(reported.size(), static_cast<qsizetype>(std::size(cases)));
    for (qsizetype i = 0; i < reported.size(); ++i) {
        const QJsonObject doc = reported[i].toObject();
        SCOPED_TRACE(cases[i].document.toStdString());
        EXPECT_EQ(doc["reason"].toString(), QString::fromLatin1(cases[i].reason));
        // Compares two truth values, so it fails in both directions: a document converted that
        // should have failed, and one failed that should have been converted.
        EXPECT_EQ(doc["status"].toString() == "converted", *cases[i].reason == '\0');
        if (*cases[i].reason == '\0') continue;
        // The line on standard error must carry the very text of the report's "error". Both values
        // go in with one arg() call, so a "%2" within the path would not be taken for a marker.
        const QString line =
            QStringLiteral("failed %1: %2").arg(cases[i].document, doc["error"].toString());
        EXPECT_FALSE(doc["error"].toString().isEmpty());
        EXPECT_TRUE(run.stdErr.contains(line)) << run.stdErr.toStdString();
    }
    EXPECT_FALSE(run.stdErr.contains("cannot open document")) << run.stdErr.toStdString();
    // --timeout reached the engine, which started before the documents were looked for.
    EXPECT_TRUE(reported[0].toObject()["error"].toString().endsWith("within 10 s"))
        << reported[0].toObject()["error"].toString().toStdString();

    // An engine that cannot start: the office's message, and the reason for each document.
    const CliResult noEngine =
        RunCli({"-o", Path("out"), "--json", Path("out/none.json"), cases[1].document},
               Path("work"), Path("tmp"), {{"DRAVELLO_LIBREOFFICE_DIR", Path("no-office")}});
    EXPECT_EQ(noEngine.exitCode, 1);
    EXPECT_TRUE(noEngine.stdErr.contains(QStringLiteral("无法启动MS-Word!")));
    QFile none(Path("out/none.json"));
    ASSERT_TRUE(none.open(QIODevice::ReadOnly));
    const QJsonObject first =
        QJsonDocument::fromJson(none.readAll()).object()["documents"].toArray()[0].toObject();
    EXPECT_EQ(first["reason"].toString(), "engine-unavailable");
    EXPECT_TRUE(first["error"].toString().contains("LibreOffice was not found"));
}

// Without its jail the engine still converts, and the first line says so, once, and why;
// only DRAVELLO_ENGINE_CONFINE=1 makes a missing jail a failure.
TEST_F(CliTest, FirstLineSaysWhyTheEngineRunsUnconfined) {
    // A bwrap that cannot make namespaces, as in some containers; and no bwrap at all.
    QDir().mkpath(Path("failing-bwrap"));
    // Stays empty, so a search for bwrap along a PATH of this folder alone finds nothing.
    QDir().mkpath(Path("no-bwrap"));
    QFile fake(Path("failing-bwrap/bwrap"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The script names its shell by full path and uses only shell built-ins, so it runs even when
    // PATH holds nothing but its own folder. Its message must turn up in the program's first line.
    fake.write("#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
    // Closed before it is used, since Linux refuses to execute a file that is open for writing.
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QString unconfined = QStringLiteral(
        "dravello-cli: the office engine runs unconfined, with the user's access to every file "
        "and the network: ");

    // `firstLine` is the beginning of the line only: "[1/1] converted " is followed by the
    // document's path, which the table leaves out.
    struct Case {
        const char* name;
        QString path;  // PATH, where bwrap is looked for
        const char* confine;
        int exitCode;
        QString firstLine;
    };
    const Case cases[] = {
        {"confined", qEnvironmentVariable("PATH"), "", 0, "[1/1] converted "},
        {"bwrap fails", Path("failing-bwrap"), "", 0,
         unconfined + "bubblewrap cannot set up the jail here (bwrap: No permissions to create new "
                      "namespace)"},
        {"no bwrap", Path("no-bwrap"), "", 0, unconfined + "bubblewrap (bwrap) is not installed"},
        {"turned off", qEnvironmentVariable("PATH"), "0", 0,
         unconfined + "DRAVELLO_ENGINE_CONFINE=0 turns confinement off"},
        {"required", Path("no-bwrap"), "1", 1,
         "dravello-cli: the office engine must run confined (DRAVELLO_ENGINE_CONFINE=1), which "
         "cannot be set up here: bubblewrap (bwrap) is not installed"},
        {"required, bwrap fails", Path("failing-bwrap"), "1", 1,
         "dravello-cli: the office engine must run confined (DRAVELLO_ENGINE_CONFINE=1), which "
         "cannot be set up here: bubblewrap cannot set up the jail here (bwrap: No permissions to "
         "create new namespace)"},
    };
    const QString jailImpossible = test::JailImpossibleHere();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where no jail can be made, the engine runs unconfined whatever bwrap is at hand.
        if (!jailImpossible.isEmpty() && c.firstLine.startsWith(QStringLiteral("[1/1]"))) continue;
        const CliResult run =
            RunCli({"-o", Path("out"), test::FixturePath("short.docx")}, Path("work"), Path("tmp"),
                   {{"PATH", c.path}, {"DRAVELLO_ENGINE_CONFINE", c.confine}});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.stdErr.toStdString();
        // section() with 0 and 0 takes the text before the first newline, so a notice that came
        // later, after a document's line, would not pass.
        EXPECT_TRUE(run.stdErr.section(u'\n', 0, 0).startsWith(c.firstLine))
            << run.stdErr.toStdString();
        // Counted over all of standard error, so a notice repeated for each engine or document
        // fails. The two refusals say "confined", which does not contain "unconfined", and so
        // expect 0.
        EXPECT_EQ(run.stdErr.count(QStringLiteral("unconfined")),
                  c.firstLine.contains(QStringLiteral("unconfined")) ? 1 : 0);
    }
}

// One engine and three: the same page files, byte for byte, and the same reports in the same
// order, with a document that neither route can read and one whose load never answers.
TEST_F(CliTest, SeveralEnginesWriteAndReportWhatOneEngineDoes) {
    const QString in = Path("in");
    QDir().mkpath(in);
    QStringList documents;
    // The first entry is written out as a std::pair because the type of the whole list is deduced
    // from it; the plain braces after it give no type of their own.
    for (const auto& [fixture, name] : {std::pair{"text.docx", "text.docx"},
                                        {"short.docx", "hangs.docx"},
                                        {"comment.doc", "comment.doc"},
                                        {"corrupt.docx", "corrupt.docx"},
                                        {"text.doc", "text.doc"},
                                        {"sheet.xlsx", "sheet.xlsx"},
                                        {"short.docx", "short.docx"},
                                        {"slides.pptx", "slides.pptx"},
                                        {"english-faces.docx", "faces.docx"}}) {
        documents << in + u'/' + name;
        ASSERT_TRUE(QFile::copy(test::FixturePath(fixture), documents.last()));
    }
    const QString hang = Path("hang");
    QJsonArray reports[2];
    QStringList lines[2];
    QMap<QString, QByteArray> files[2];
    const char* const engines[] = {"1", "3"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(engines[run]);
        // Written anew for each run, so that both start with the same switch whatever happened to
        // the file during the first.
        WriteFile(hang, "hangs.docx");
        const QString out = Path(QStringLiteral("out/%1").arg(run));
        QDir().mkpath(out);
        const CliResult result =
            RunCli(QStringList{"-o", out, "--json", out + "/report.json", "--timeout", "10",
                               "--engines", engines[run]} +
                       documents,
                   Path("work"), Path("tmp"), {{engine_protocol::kHangFileVariable, hang}});
        EXPECT_EQ(result.exitCode, 1) << result.stdErr.toStdString();
        reports[run] = ReportedDocuments(out + "/report.json");
        // Only lines that start with a bracket, such as "[1/9] ...", are kept. Their numbers and
        // order must be the same with three engines, although documents may then finish in another
        // order.
        for (const QString& line : result.stdErr.split(u'\n'))
            if (line.startsWith(u'[')) lines[run] << line;
        const QStringList runFolders = RunFolders(out);
        ASSERT_EQ(runFolders.size(), 1);
        files[run] = test::FilesUnder(out + u'/' + runFolders.first());
    }
    // Makes sure the fixed indexes below exist. 1 is hangs.docx, 3 is corrupt.docx and 8 is the
    // last document, which must still convert after the two failures before it.
    ASSERT_EQ(reports[0].size(), documents.size());
    EXPECT_EQ(reports[0][1].toObject()["reason"].toString(), "timed-out");
    EXPECT_EQ(reports[0][3].toObject()["reason"].toString(), "unreadable");
    EXPECT_EQ(reports[0][8].toObject()["status"].toString(), "converted");
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(lines[1], lines[0]);
    // The names are compared first, so a missing or extra page is listed by name. The contents are
    // compared inside EXPECT_TRUE, which on failure prints the short message and not the bytes of
    // every image.
    EXPECT_EQ(files[1].keys(), files[0].keys());
    EXPECT_TRUE(files[1] == files[0]) << "the page images differ";
}

// A document on which the engine grows without end fails as too large when the engine passes
// its memory cap (long before the watchdog), and the next document gets a fresh engine.
TEST_F(CliTest, ADocumentPastTheEnginesMemoryCapFailsAsTooLarge) {
    const QString report = Path("out/report.json");
    // With a single engine both documents depend on it, so the second can only convert if the
    // engine stopped for the first has been replaced.
    const CliResult run = RunCli({"-o", Path("out"), "--json", report, "--engines", "1",
                                  test::FixturePath("bulk.docx"), test::FixturePath("short.docx")},
                                 Path("work"), Path("tmp"), {{"DRAVELLO_ENGINE_MEMORY_MB", "300"}});
    EXPECT_EQ(run.exitCode, 3) << run.stdErr.toStdString();  // too large fails for good
    const QJsonArray documents = ReportedDocuments(report);
    ASSERT_EQ(documents.size(), 2);
    const QJsonObject bulk = documents[0].toObject();
    EXPECT_EQ(bulk["reason"].toString(), "too-large");
    EXPECT_EQ(bulk["error"].toString(),
              "the document needs more memory than the office engine may use: the office engine "
              "used more than its 300 MiB and was stopped");
    EXPECT_EQ(documents[1].toObject()["status"].toString(), "converted");
    // The report says what the run chose.
    QFile file(report);
    // Read again as a whole, because ReportedDocuments() returns only the documents and drops the
    // fields beside them.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject whole = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(whole["engines"].toInt(), 1);
    EXPECT_EQ(whole["engineMemoryCapMb"].toInteger(), 300);
}
