// One running instance per user: the hand-over between two processes.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>
#include <memory>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "app/SingleInstance.h"

using namespace dravello;
using namespace dravello::test;

namespace {

// Leaves a socket file at `path` that nobody listens on, as a crashed instance does.
void LeaveDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(name.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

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

TEST_F(SingleInstanceHandOver, AfterACrashASecondStartFindsTheFirstInsteadOfReplacingIt) {
    const QString key = m_temp.filePath(QStringLiteral("Dravello-test"));
    LeaveDeadSocket(key);
    // This test plays the first of two starts after the crash, caught between finding the
    // name dead and listening on it again: it holds the claim's lock.
    const int lock = ::open(QFile::encodeName(SingleInstance::LockPath(key)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::atomic<int> secondIsFirst{-1};
    std::unique_ptr<QThread> second(QThread::create([&] {
        SingleInstance later(key);
        secondIsFirst = later.claim();
    }));
    second->start();
    QTest::qWait(300);  // unguarded, the second start would have replaced the name by now

    QLocalServer::removeServer(key);
    QLocalServer first;
    ASSERT_TRUE(first.listen(key));
    ::close(lock);

    ASSERT_TRUE(second->wait(10000));
    EXPECT_EQ(secondIsFirst, 0) << "both starts became the first instance";
}

}  // namespace
