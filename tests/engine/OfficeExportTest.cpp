// Exports through ConvertClass with the real office engine: every family and format, the
// documents that must give no PDF, paths with awkward characters, and an office that cannot
// be started.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ostream>

#include "EngineTestSupport.h"
#include "TestSupport.h"
#include "export/ConvertClass.h"
#include "office/EngineProcess.h"
#include "office/EngineProtocol.h"
#include "office/HelperProcessEngine.h"
#include "office/EnginePool.h"
#include "run/RunSettings.h"

using namespace dravello;
using namespace dravello::test;

namespace {

// Runs documents through ConvertClass into a PDF in a temporary folder and judges the result from
// outside: by the page count or page size pdfinfo reads, the reason in the outcome and the
// messages shown. Export picks the ConvertClass method for a Family, while the fixture supplies
// the folder, the target path and a reset suite setting. Two parameterized suites cover formats
// and refusals, and the single tests cover macros, linked resources, odd paths, a missing office,
// one-shot conversion, paper size and comments. Run settings and the engine pool are shared by the
// whole process, so a test that swaps the pool's engine puts the former one back before it ends.
enum class Family { Doc, Xls, Ppt };

ExportOutcome Export(Family family, const QString& document, const QString& pdf) {
    using Operation = ExportOutcome (ConvertClass::*)(const QString&, const QString&);
    // The enumerator's value is the index, so the entries must keep the order of Family:
    // Family::Xls is 1 and selects XlsToPdf. A new enumerator needs an entry here, or the lookup
    // runs past the array.
    constexpr Operation kOperations[] = {&ConvertClass::DocToPdf, &ConvertClass::XlsToPdf,
                                         &ConvertClass::PptToPdf};
    ConvertClass convert;
    // The parentheses around the member access are needed, because a call binds tighter than the
    // .* operator.
    return (convert.*kOperations[static_cast<int>(family)])(document, pdf);
}

class OfficeExportTest : public ::testing::Test {
  protected:
    // TheRunSettings() outlives a test and some tests set suite 1, so the reset keeps the order of
    // tests from mattering. A failed assertion here makes GoogleTest skip the test body.
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        TheRunSettings().officeSuite = 0;
    }
    QString pdfPath() const { return m_work.filePath(QStringLiteral("temp.pdf")); }

    // GoogleTest builds a new fixture object for each test, so each starts with an empty folder,
    // which is deleted with its contents when the test ends. A PDF found at pdfPath() therefore
    // comes from the same test.
    QTemporaryDir m_work;
};

struct ExportCase {
    const char* fixture;
    Family family;
    int suite;
    int pages;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case in place of
// the struct's raw bytes.
void PrintTo(const ExportCase& c, std::ostream* out) {
    *out << c.fixture << " suite " << c.suite;
}

class ExportsEveryFormat : public OfficeExportTest,
                           public ::testing::WithParamInterface<ExportCase> {};

// The outcome is not looked at, because a failed export shows in the count: for text.docx,
// PdfPageCount gives -1 where 3 is expected.
TEST_P(ExportsEveryFormat, WithTheDocumentsPageCount) {
    const ExportCase& c = GetParam();
    TheRunSettings().officeSuite = c.suite;
    MessageRecorder messages;
    Export(c.family, FixturePath(c.fixture), pdfPath());
    EXPECT_EQ(PdfPageCount(pdfPath()), c.pages);
    EXPECT_TRUE(messages.messages().isEmpty());
}

// The generated names may hold just letters, digits and underscores, so the dot is replaced:
// "text.docx" becomes "text_docx". They must also be unique, which works as long as no fixture is
// listed twice.
INSTANTIATE_TEST_SUITE_P(Fixtures, ExportsEveryFormat,
                         ::testing::Values(ExportCase{"text.docx", Family::Doc, 0, 3},
                                           ExportCase{"text.doc", Family::Doc, 1, 3},
                                           ExportCase{"sheet.xlsx", Family::Xls, 0, 2},
                                           ExportCase{"sheet.xls", Family::Xls, 1, 2},
                                           ExportCase{"slides.pptx", Family::Ppt, 0, 2},
                                           ExportCase{"slides.ppt", Family::Ppt, 1, 2}),
                         [](const auto& info) {
                             return QString::fromUtf8(info.param.fixture)
                                 .replace(QLatin1Char('.'), QLatin1Char('_'))
                                 .toStdString();
                         });

struct RefusedCase {
    // Becomes the test's name, so it must be unique and free of dots and dashes; the fixture's own
    // name would not do, as it has both.
    const char* name;
    const char* fixture;  // a missing fixture stands for a missing path
    Family family;
    FailureReason reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.fixture;
}

class RefusesWithoutAMessage : public OfficeExportTest,
                               public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusesWithoutAMessage, AndLeavesNoPdfButItsReason) {
    const RefusedCase& c = GetParam();
    MessageRecorder messages;
    QElapsedTimer clock;
    clock.start();
    const ExportOutcome outcome = Export(c.family, FixturePath(c.fixture), pdfPath());
    EXPECT_EQ(outcome.reason, c.reason) << outcome.error.toStdString();
    // No message is shown for a refusal, so the text in the outcome is how the caller learns what
    // went wrong.
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(pdfPath()));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
    // Not an engine that hung until the watchdog (120 s) stopped it.
    EXPECT_LT(clock.elapsed(), 30'000);
}

// text.docx and sheet.xlsx export well under their own family in the suite above, so here their
// refusal comes from the family asked for and not from damaged content.
INSTANTIATE_TEST_SUITE_P(
    Documents, RefusesWithoutAMessage,
    ::testing::Values(
        RefusedCase{"MissingPath", "no-such-document.docx", Family::Doc, FailureReason::Unreadable},
        // Neither the warm engine nor a one-shot conversion can read it.
        RefusedCase{"CutOffZip", "corrupt.docx", Family::Doc, FailureReason::Unreadable},
        RefusedCase{"RandomBytesNamedDocx", "random.docx", Family::Doc, FailureReason::NotItsKind},
        RefusedCase{"EmptyFile", "empty.docx", Family::Doc, FailureReason::NotItsKind},
        RefusedCase{"PasswordProtected", "protected.doc", Family::Doc,
                    FailureReason::PasswordProtected},
        RefusedCase{"SpreadsheetNamedDoc", "sheet-named.doc", Family::Doc,
                    FailureReason::NotItsKind},
        RefusedCase{"TextDocumentAsSpreadsheet", "text.docx", Family::Xls,
                    FailureReason::NotItsKind},
        RefusedCase{"SpreadsheetAsPresentation", "sheet.xlsx", Family::Ppt,
                    FailureReason::NotItsKind}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfficeExportTest, NeverRunsAMacroBoundToTheOpenEvent) {
    const QString document = m_work.filePath(QStringLiteral("macro.fodt"));
    // The macro's trace is looked for next to the document, so a copy in the new folder starts
    // with no trace from an earlier run.
    ASSERT_TRUE(QFile::copy(FixturePath("macro.fodt"), document));
    Export(Family::Doc, document, pdfPath());
    // Shows that the document was really loaded and exported. Without this, a document that failed
    // to open would pass the next check as well.
    EXPECT_EQ(PdfPageCount(pdfPath()), 1);
    EXPECT_FALSE(QFileInfo::exists(document + QStringLiteral(".ran")));
}

// A TCP port on this machine that tells whether anything tried to connect to it.
class WatchedPort {
  public:
    // sin_port stays 0, so the kernel picks a free port and getsockname reads back which one. If a
    // step fails, m_port stays 0, which the test rules out before it goes on. Once listen
    // succeeds, the kernel completes connections by itself, so no thread has to accept them.
    WatchedPort() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const auto* any = reinterpret_cast<sockaddr*>(&address);
        if (bind(m_fd, any, length) == 0 && listen(m_fd, 16) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    // Closing gives up the port, so the object has to outlive the export it watches.
    ~WatchedPort() { close(m_fd); }
    int port() const { return m_port; }
    // A listening socket polls as readable while a connection waits to be accepted. Nothing here
    // accepts one, so a connection made during the export is still pending afterwards; the timeout
    // of 0 makes the call return at once.
    bool contacted() const {
        pollfd pending{m_fd, POLLIN, 0};
        return poll(&pending, 1, 0) > 0;
    }

  private:
    int m_fd;
    int m_port = 0;
};

TEST_F(OfficeExportTest, ExportsAWebPageSavedUnderAWordNameWithoutFetchingWhatItLinks) {
    WatchedPort remote;
    ASSERT_NE(remote.port(), 0);
    const QString site = QStringLiteral("http://127.0.0.1:%1/").arg(remote.port());
    const QString document = m_work.filePath(QStringLiteral("page.doc"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One arg() call replaces every %1, so the stylesheet, the background and the image all point
    // at the watched port.
    file.write(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1style.css\"></head>"
                              "<body background=\"%1back.png\"><h1>Report</h1>"
                              "<p>Saved by a web system as .doc</p><img src=\"%1logo.png\">"
                              "</body></html>")
                   .arg(site)
                   .toUtf8());
    // Flushes the buffered text to disk before another process reads the file.
    file.close();
    Export(Family::Doc, document, pdfPath());
    // Needed beside the check of the port: an export that gave up early would not have contacted
    // it either.
    EXPECT_EQ(PdfPageCount(pdfPath()), 1);
    EXPECT_FALSE(remote.contacted()) << "the engine fetched a linked resource";
}

TEST_F(OfficeExportTest, ReadsAndWritesPathsWithSpacesHashPercentAndChinese) {
    // In a file URL, # starts a fragment, and %20 and %41 decode to a space and an "A". A path put
    // into a URL without encoding would therefore lead to another file, and one decoded twice
    // would too.
    const QString folder = m_work.filePath(QStringLiteral("季度 报告 #1 %20 100%"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString document = folder + QStringLiteral("/文档 #2 %41 a%.docx");
    const QString pdf = folder + QStringLiteral("/输出 #3 %.pdf");
    ASSERT_TRUE(QFile::copy(FixturePath("text.docx"), document));
    Export(Family::Doc, document, pdf);
    EXPECT_EQ(PdfPageCount(pdf), 3);
    // No lock file or other trace next to the document.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST_F(OfficeExportTest, AnOfficeThatCannotStartGivesTheFamilysMessage) {
    HelperProcessEngine::Options options;
    options.programDir = m_work.filePath(QStringLiteral("no-office-here"));
    // useOnly returns what the pool used before, and the last line hands it back. The loop uses
    // EXPECT and not ASSERT, as an early return would leave later tests with an engine that cannot
    // start.
    const auto previous = TheEnginePool().useOnly(std::make_shared<HelperProcessEngine>(options));
    struct Case {
        Family family;
        int suite;
        const char* message;
    };
    // Both cases export text.docx. As a spreadsheet it is refused as NotItsKind when the office
    // works, but here the failure to start is what must be reported.
    const Case cases[] = {{Family::Doc, 0, "无法启动MS-Word!"},
                          {Family::Xls, 1, "无法启动WPS-Excel!"}};
    for (const Case& c : cases) {
        TheRunSettings().officeSuite = c.suite;
        MessageRecorder messages;
        const ExportOutcome outcome = Export(c.family, FixturePath("text.docx"), pdfPath());
        EXPECT_EQ(messages.messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(outcome.reason, FailureReason::EngineCannotStart);
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("LibreOffice was not found")))
            << outcome.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdfPath()));
    }
    TheEnginePool().useOnly(previous);
}

// What the warm engine refuses goes to a one-shot conversion of the office's own command
// line, with the same safety settings (the open-event macro never runs), the same pages as
// the warm engine gives, and nothing left once the document is closed.
TEST_F(OfficeExportTest, OneShotConversionConvertsWhatTheWarmEngineRefuses) {
    // A child process gets its environment when it is started, so the variable is set before the
    // engine exists.
    qputenv(engine_protocol::kRefuseLoadsVariable, "1");
    // A new engine starts with its own counters, so the totals below belong to this test's four
    // documents alone.
    auto engine = std::make_shared<HelperProcessEngine>();
    const auto previous = TheEnginePool().useOnly(engine);
    const QString macroDocument = m_work.filePath(QStringLiteral("macro.fodt"));
    ASSERT_TRUE(QFile::copy(FixturePath("macro.fodt"), macroDocument));
    const struct {
        const char* fixture;
        Family family;
        int pages;
    } cases[] = {{"comment.doc", Family::Doc, 2},
                 {"sheet.xlsx", Family::Xls, 2},
                 {"slides.pptx", Family::Ppt, 2},
                 {nullptr, Family::Doc, 1}};
    for (const auto& c : cases) {
        const QString document = c.fixture ? FixturePath(c.fixture) : macroDocument;
        SCOPED_TRACE(document.toStdString());
        // Without this, a failed export could pass on the PDF of the case before it: comment.doc
        // and sheet.xlsx both have 2 pages.
        QFile::remove(pdfPath());
        const ExportOutcome outcome = Export(c.family, document, pdfPath());
        EXPECT_EQ(outcome.reason, FailureReason::None) << outcome.error.toStdString();
        EXPECT_EQ(PdfPageCount(pdfPath()), c.pages);
    }
    EXPECT_FALSE(QFileInfo::exists(macroDocument + QStringLiteral(".ran")));
    const auto counters = engine->counters();
    // One conversion for each of the four cases, and no load by the warm engine, which shows that
    // the pages came from the fallback.
    EXPECT_EQ(counters.oneShotConversions, 4);
    EXPECT_EQ(counters.warmLoads, 0);
    TheEnginePool().useOnly(previous);
    qunsetenv(engine_protocol::kRefuseLoadsVariable);
    // Shut down before the folder check, since the engine may keep its folders while it runs. The
    // pool has its former engine back by then.
    engine->shutdown();
    // The pattern starts with this process's id, for example "4711-*" for process 4711, so folders
    // of other running programs do not count.
    EXPECT_TRUE(QDir(EngineProcess::TempRoot())
                    .entryList({QStringLiteral("%1-*").arg(getpid())}, QDir::Dirs)
                    .isEmpty());
}

// A spreadsheet that names no paper gets the paper the office's own command line gives it
// on this machine (which takes it from the locale), not the one of the engine's fixed locale.
TEST_F(OfficeExportTest, DocumentWithoutAPaperSizeGetsTheCommandLinesPaper) {
    const QString reference = m_work.filePath(QStringLiteral("reference"));
    QProcess soffice;
    // The separate profile keeps this run apart from an office that is already open, which would
    // otherwise take over the request. The result is named after the document, hence nopaper.pdf
    // in the output folder.
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=file://") + m_work.filePath("profile"),
                   QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), reference, FixturePath("nopaper.xlsx")});
    ASSERT_TRUE(soffice.waitForFinished(300'000));
    const QString expected = PdfPageSize(reference + QStringLiteral("/nopaper.pdf"));
    // PdfPageSize gives an empty string when there is no readable PDF, so without this check two
    // missing PDFs would compare as equal.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Export(Family::Xls, FixturePath("nopaper.xlsx"), pdfPath()).reason,
              FailureReason::None);
    EXPECT_EQ(PdfPageSize(pdfPath()), expected);
}

// A document with a comment: the warm engine builds the comment's window while it loads,
// and the PDF holds the pages as the office's command line gives them, without the comments
// as annotations (whose note icons would cover the text in the page images).
TEST_F(OfficeExportTest, ExportsADocumentWithAComment) {
    const ExportOutcome outcome = Export(Family::Doc, FixturePath("comment.doc"), pdfPath());
    EXPECT_EQ(outcome.reason, FailureReason::None) << outcome.error.toStdString();
    // The one-shot test expects the same 2 pages for this fixture, so the two routes are held to
    // one result.
    EXPECT_EQ(PdfPageCount(pdfPath()), 2);
    QFile pdf(pdfPath());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_FALSE(pdf.readAll().contains("/Annots"));
}

}  // namespace
