// The office engine in its jail, through the real engine: it converts, has a network and a
// file system view of its own in which the user's home and the original document are not
// seen, and reads each document as a copy in its workspace that goes with the document.
// Forced off, it converts as before and its log says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <functional>
#include <string>

#include "EngineTestSupport.h"
#include "office/EngineJail.h"
#include "office/EngineProcess.h"
#include "office/HelperProcessEngine.h"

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

QStringList FilesIn(const QString& folder) {
    QStringList files;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        files << entry;
    return files;
}

class EngineJailTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_work.isValid()); }
    void TearDown() override { qunsetenv(kSwitch); }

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

TEST_F(EngineJailTest, ConfinedHelperHasNoNetworkNoPrivilegesSeesNoHomeAndReadsACopy) {
    if (const QString why = JailImpossibleHere(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const EngineJail::State jail = EngineJail::Current();
    ASSERT_TRUE(jail.confined) << jail.description().toStdString();
    QTemporaryFile secret(QDir::homePath() + QStringLiteral("/dravello-jail-test-XXXXXX"));
    ASSERT_TRUE(secret.open());

    HelperProcessEngine engine;
    convert(engine, [&] {
        const pid_t helper = Helper(engine);
        ASSERT_GT(helper, 0);
        EXPECT_NE(Namespace(helper, "net"), Namespace(getpid(), "net"));
        EXPECT_NE(Namespace(helper, "mnt"), Namespace(getpid(), "mnt"));
        EXPECT_EQ(Interfaces(helper), QStringList{QStringLiteral("lo")});
        QFile status(QStringLiteral("/proc/%1/status").arg(helper));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        const QByteArray privileges = status.readAll();
        EXPECT_TRUE(privileges.contains("\nNoNewPrivs:\t1\n"));
        EXPECT_TRUE(privileges.contains("\nCapEff:\t0000000000000000\n"));

        // Its root shows its profile and its copy of the document, and neither the user's
        // home nor the document itself.
        const QString root = QStringLiteral("/proc/%1/root").arg(helper);
        const QString profile = engine.logPath().chopped(4);
        EXPECT_TRUE(QFileInfo(root + profile + QStringLiteral("/user")).isDir());
        EXPECT_TRUE(QFileInfo::exists(secret.fileName()));
        EXPECT_FALSE(QFileInfo::exists(root + secret.fileName()));
        EXPECT_FALSE(
            QFileInfo::exists(root + QFileInfo(FixturePath("text.docx")).absoluteFilePath()));
        const QString input = Workspace() + QStringLiteral("/in");
        const QStringList copies = FilesIn(input);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(
            QFileInfo::exists(root + input + u'/' + copies.first() + QStringLiteral("/text.docx")));
    });
    // The copy and the PDF have left the workspace with the document.
    EXPECT_TRUE(FilesIn(Workspace() + QStringLiteral("/in")).isEmpty());
    EXPECT_TRUE(FilesIn(Workspace() + QStringLiteral("/out")).isEmpty());
    EXPECT_TRUE(FirstLogLine(engine).contains(QStringLiteral("runs confined")))
        << FirstLogLine(engine).toStdString();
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
