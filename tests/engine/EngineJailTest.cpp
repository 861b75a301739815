// The office engine in its jail, through the real engine: it converts, has a network and a
// file system view of its own in which the user's home is not seen, and sees each document
// at the document's own path, alone of its folder, until the document is closed; fields
// that show a document's path then read as with an unconfined engine. Forced off, it
// converts as before and its log says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <functional>
#include <string>

#include "EngineTestSupport.h"
#include "office/EngineJail.h"
#include "office/EngineProcess.h"
#include "office/EngineProtocol.h"
#include "office/HelperProcessEngine.h"
#include "render/PdfToImages.h"

using namespace dravello;
using namespace dravello::test;

namespace {

constexpr char kSwitch[] = "DRAVELLO_ENGINE_CONFINE";

// "net:[4026531833]" and the like.
std::string Namespace(pid_t pid, const char* kind) {
    const std::string link = "/proc/" + std::to_string(pid) + "/ns/" + kind;
    char target[64] = {};
    return readlink(link.c_str(), target, sizeof target - 1) > 0 ? target : "";
}

// The network interfaces a process sees.
QStringList Interfaces(pid_t pid) {
    QFile devices(QStringLiteral("/proc/%1/net/dev").arg(pid));
    if (!devices.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    for (const QByteArray& line : devices.readAll().split('\n').mid(2)) {
        if (line.contains(':'))
            names << QString::fromLatin1(line.left(line.indexOf(':')).trimmed());
    }
    return names;
}

QString FirstLogLine(const HelperProcessEngine& engine) {
    QFile log(engine.logPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readLine()) : QString();
}

// The workspace (temp folder) of this process's one helper.
QString Workspace() {
    const QDir root(EngineProcess::TempRoot());
    const QStringList own = root.entryList({QStringLiteral("%1-*").arg(getpid())}, QDir::Dirs);
    return own.size() == 1 ? root.filePath(own.first()) : QString();
}

// The text of a PDF (pdftotext), or empty.
QString PdfText(const QString& pdf) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    pdftotext.waitForFinished(30'000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QStringList FilesIn(const QString& folder) {
    QStringList files;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        files << entry;
    return files;
}

class EngineJailTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_work.isValid()); }
    void TearDown() override {
        qunsetenv(kSwitch);
        qunsetenv(engine_protocol::kRefuseLoadsVariable);
    }

    // The dravello-office process itself (inside its jail, if it has one).
    static pid_t Helper(const HelperProcessEngine& engine) {
        return ProcessesNamed(QStringLiteral("dravello-office"), engine.helperPid()).value(0);
    }

    // Converts text.docx into a PDF of its 3 pages; `whileOpen` runs between load and export.
    void convert(HelperProcessEngine& engine, const std::function<void()>& whileOpen = {}) {
        EngineFailure error;
        const int handle = engine.load(FixturePath("text.docx"), EngineFamily::Text, &error);
        ASSERT_NE(handle, 0) << error.text.toStdString();
        if (whileOpen) whileOpen();
        const QString pdf = m_work.filePath(QStringLiteral("text.pdf"));
        EXPECT_TRUE(engine.exportPdf(handle, pdf, &error)) << error.text.toStdString();
        engine.close(handle);
        EXPECT_EQ(PdfPageCount(pdf), 3);
    }

    QTemporaryDir m_work;
};

TEST_F(EngineJailTest, ConfinedHelperHasNoNetworkNoPrivilegesSeesNoHomeAndSeesTheDocument) {
    if (const QString why = JailImpossibleHere(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const EngineJail::State jail = EngineJail::Current();
    ASSERT_TRUE(jail.confined) << jail.description().toStdString();
    QTemporaryFile secret(QDir::homePath() + QStringLiteral("/dravello-jail-test-XXXXXX"));
    ASSERT_TRUE(secret.open());
    const QString document = QFileInfo(FixturePath("text.docx")).absoluteFilePath();
    const QString folder = QFileInfo(document).absolutePath();
    pid_t helper = 0;

    HelperProcessEngine engine;
    convert(engine, [&] {
        helper = Helper(engine);
        ASSERT_GT(helper, 0);
        EXPECT_NE(Namespace(helper, "net"), Namespace(getpid(), "net"));
        EXPECT_NE(Namespace(helper, "mnt"), Namespace(getpid(), "mnt"));
        EXPECT_EQ(Interfaces(helper), QStringList{QStringLiteral("lo")});
        QFile status(QStringLiteral("/proc/%1/status").arg(helper));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        const QByteArray privileges = status.readAll();
        EXPECT_TRUE(privileges.contains("\nNoNewPrivs:\t1\n"));
        EXPECT_TRUE(privileges.contains("\nCapEff:\t0000000000000000\n"));

        // Its root shows its profile and the document at the document's own path, read-only
        // and alone of its folder (the other fixtures are not there), and not the user's home.
        const QString root = QStringLiteral("/proc/%1/root").arg(helper);
        const QString profile = engine.logPath().chopped(4);
        EXPECT_TRUE(QFileInfo(root + profile + QStringLiteral("/user")).isDir());
        EXPECT_TRUE(QFileInfo::exists(secret.fileName()));
        EXPECT_FALSE(QFileInfo::exists(root + secret.fileName()));
        EXPECT_EQ(FilesIn(root + folder), QStringList{QStringLiteral("text.docx")});
        EXPECT_FALSE(QFile(root + document).open(QIODevice::Append));
        // GnuPG's tools, which the office starts at the first document, cannot run there.
        for (const char* program : {"/usr/bin/gpgconf", "/usr/bin/gpg", "/usr/bin/gpgsm"}) {
            if (!QFileInfo::exists(QString::fromLatin1(program))) continue;
            EXPECT_FALSE(QFileInfo(root + QString::fromLatin1(program)).isExecutable()) << program;
        }
        // Its allocator can read whether it may ask for huge pages.
        const QString hugePages = QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled");
        if (QFileInfo::exists(hugePages)) {
            EXPECT_TRUE(QFileInfo(root + hugePages).isReadable());
        }
        // The same document loaded and closed once more meanwhile stays in place.
        EngineFailure error;
        const int again = engine.load(document, EngineFamily::Text, &error);
        ASSERT_NE(again, 0) << error.text.toStdString();
        engine.close(again);
        EXPECT_EQ(FilesIn(root + folder), QStringList{QStringLiteral("text.docx")});
    });
    // The document and the folders made for it have left the jail with the document.
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1/root").arg(helper) + folder));
    EXPECT_FALSE(QFileInfo::exists(Workspace() + QStringLiteral("/root") + folder));
    EXPECT_TRUE(FilesIn(Workspace() + QStringLiteral("/out")).isEmpty());
    EXPECT_TRUE(FirstLogLine(engine).contains(QStringLiteral("runs confined")))
        << FirstLogLine(engine).toStdString();
}

// Documents of each family with a field that shows their file name and path, each in a
// folder of a name with a space and Chinese characters, beside a file of their own: the
// jailed engine sees no file beside the document, the field shows the document's path, and
// the page images equal the unconfined engine's, for the warm engine and for the one-shot
// conversion.
TEST_F(EngineJailTest, FileNameFieldsShowTheDocumentsOwnPathAsUnconfined) {
    if (const QString why = JailImpossibleHere(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const struct {
        const char* fixture;
        EngineFamily family;
        bool oneShot;
    } cases[] = {{"path-field.docx", EngineFamily::Text, false},
                 {"path-field.doc", EngineFamily::Text, false},
                 {"path-field.xlsx", EngineFamily::Spreadsheet, false},
                 {"path-field.pptx", EngineFamily::Presentation, false},
                 {"path-field.docx", EngineFamily::Text, true}};
    int n = 0;
    for (const auto& c : cases) {
        const QString folder = m_work.filePath(QStringLiteral("季度 报告 %1").arg(++n));
        const QString document = folder + u'/' + QString::fromUtf8(c.fixture);
        SCOPED_TRACE(document.toStdString() + (c.oneShot ? " (one-shot)" : " (warm)"));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(QFile::copy(FixturePath(c.fixture), document));
        QFile sibling(folder + QStringLiteral("/beside.txt"));
        ASSERT_TRUE(sibling.open(QIODevice::WriteOnly));
        if (c.oneShot) qputenv(engine_protocol::kRefuseLoadsVariable, "1");

        QByteArray pages[2];  // jailed, unconfined
        for (const int confined : {1, 0}) {
            qputenv(kSwitch, QByteArray::number(confined));
            HelperProcessEngine engine;
            EngineFailure error;
            const int handle = engine.load(document, c.family, &error);
            ASSERT_NE(handle, 0) << error.text.toStdString();
            EXPECT_EQ(engine.counters().oneShotConversions, c.oneShot ? 1 : 0);
            if (confined && !c.oneShot) {
                const pid_t helper = Helper(engine);
                ASSERT_GT(helper, 0);
                EXPECT_EQ(FilesIn(QStringLiteral("/proc/%1/root").arg(helper) + folder),
                          QStringList{QString::fromUtf8(c.fixture)});
            }
            const QString pdf = m_work.filePath(QStringLiteral("%1-%2.pdf").arg(n).arg(confined));
            ASSERT_TRUE(engine.exportPdf(handle, pdf, &error)) << error.text.toStdString();
            engine.close(handle);
            EXPECT_TRUE(PdfText(pdf).contains(document)) << PdfText(pdf).toStdString();
            const QString prefix = pdf.chopped(4) + u'-';
            EXPECT_EQ(PdfToImages(pdf, prefix, 2, QStringLiteral(".png")).pagesWritten, 1);
            QFile image(prefix + QStringLiteral("0.png"));
            ASSERT_TRUE(image.open(QIODevice::ReadOnly));
            pages[confined == 0] = image.readAll();
        }
        EXPECT_TRUE(pages[0] == pages[1]) << "the jailed page images differ";
    }
    // Nothing is left of the engines' workspaces.
    EXPECT_TRUE(QDir(EngineProcess::TempRoot())
                    .entryList({QStringLiteral("%1-*").arg(getpid())}, QDir::Dirs)
                    .isEmpty());
}

TEST_F(EngineJailTest, ForcedOffTheHelperConvertsUnconfinedAndTheLogSaysSo) {
    qputenv(kSwitch, "0");
    HelperProcessEngine engine;
    convert(engine, [&] {
        const pid_t helper = Helper(engine);
        ASSERT_GT(helper, 0);
        EXPECT_EQ(Namespace(helper, "net"), Namespace(getpid(), "net"));
        EXPECT_EQ(Namespace(helper, "mnt"), Namespace(getpid(), "mnt"));
    });
    const QString line = FirstLogLine(engine);
    EXPECT_TRUE(line.contains(QStringLiteral("runs unconfined")) &&
                line.contains(QStringLiteral("DRAVELLO_ENGINE_CONFINE=0")))
        << line.toStdString();
}

}  // namespace
