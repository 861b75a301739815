// An engine process under a memory cap: an answer it gave before the client looked at its
// memory is taken, and only then does the cap stop it.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

#include "office/EngineProcess.h"
#include "office/LauncherThread.h"

using namespace dravello;

namespace {

TEST(EngineProcessTest, AnAnswerGivenBeforeTheCapCheckIsTakenAndTheCapStopsWhatFollows) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    LauncherThread launcher;
    QString error;
    std::unique_ptr<EngineProcess> process = EngineProcess::prepare(&error);
    ASSERT_TRUE(process) << error.toStdString();
    // It answers, says so in its workspace, and then waits.
    const EngineProcess::Command command{
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("echo ANSWER; : > \"$TMPDIR/answered\"; exec sleep 60")},
        {},
        {}};
    ASSERT_TRUE(process->start(launcher, command, work.filePath(QStringLiteral("log")),
                               EngineProcess::Channel::Socket, &error))
        << error.toStdString();
    const QString answered = process->tempFolder() + QStringLiteral("/answered");
    for (int i = 0; i < 400 && !QFileInfo::exists(answered); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(QFileInfo::exists(answered));

    // Every process is past a cap of one byte.
    process->setMemoryCap(1);
    const auto deadline = EngineProcess::Clock::now() + std::chrono::seconds(20);
    std::string line;
    EXPECT_EQ(process->readLine(&line, deadline), EngineProcess::ReadStatus::Line);
    EXPECT_EQ(line, "ANSWER");
    EXPECT_FALSE(process->passedMemoryCap());
    EXPECT_EQ(process->readLine(&line, deadline), EngineProcess::ReadStatus::TooLarge);
    EXPECT_TRUE(process->passedMemoryCap());
    EXPECT_TRUE(process->waitForExit(std::chrono::seconds(10)));
}

}  // namespace
