// One running instance per user: the hand-over between two processes.

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "app/SingleInstance.h"

using namespace dravello;
using namespace dravello::test;

namespace {

// Each test gets its own runtime (and temp) folder, where the local socket lives, so that a
// desktop program the user runs (or another test run) is never involved.
class SingleInstanceHandOver : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        m_oldTemp = qgetenv("TMPDIR");
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_temp.path().toLocal8Bit());
    }
    void TearDown() override {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
        qputenv("TMPDIR", m_oldTemp);
        if (m_oldRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    }

    // Starts the desktop program with the same runtime and temp folder.
    void startProgram() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_temp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_temp.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_program.setProcessEnvironment(env);
        m_program.start(ProgramPath(QStringLiteral("dravello")), {});
        ASSERT_TRUE(m_program.waitForStarted(5000));
    }

    QTemporaryDir m_temp;
    QByteArray m_oldTemp;
    QByteArray m_oldRuntime;
    QProcess m_program;
};

TEST_F(SingleInstanceHandOver, ASecondStartWakesTheFirstAndEndsSilently) {
    SingleInstance first;
    ASSERT_TRUE(first.claim());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    startProgram();
    ASSERT_TRUE(m_program.waitForFinished(10000)) << "the second start kept running";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_TRUE(m_program.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(activations.count() > 0 || activations.wait(5000));
}

TEST_F(SingleInstanceHandOver, AfterTheFirstEndsTheNextStartIsFirstAgain) {
    {
        SingleInstance first;
        ASSERT_TRUE(first.claim());
    }
    startProgram();
    // The program is now the running instance: it stays up and answers a later start.
    EXPECT_FALSE(m_program.waitForFinished(1500));
    bool handedOver = false;
    for (int attempt = 0; attempt < 50 && !handedOver; ++attempt) {
        SingleInstance later;
        handedOver = !later.claim();
        if (!handedOver) QTest::qWait(100);  // still starting up
    }
    EXPECT_TRUE(handedOver);

    // Killed, it leaves its socket behind; the next start still becomes the first.
    m_program.kill();
    ASSERT_TRUE(m_program.waitForFinished(5000));
    SingleInstance next;
    EXPECT_TRUE(next.claim());
}

}  // namespace
