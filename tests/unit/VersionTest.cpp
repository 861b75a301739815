#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "TestSupport.h"

namespace {

// Both programs print the project's version (the one of the version blocks on Windows).
TEST(Version, BothProgramsPrintIt) {
    static int argc = 1;
    static char name[] = "VersionTest";
    static char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    for (const char* program : {"dravello", "dravello-cli"}) {
        SCOPED_TRACE(program);
        QProcess process;
        process.start(dravello::test::ProgramPath(QString::fromLatin1(program)), {"--version"});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        // (a line of text ends in "\r\n" on Windows)
        EXPECT_EQ(process.readAllStandardOutput().replace("\r\n", "\n").toStdString(),
                  std::string(program) + " " DRAVELLO_VERSION "\n");
    }
}

}  // namespace
