// The engine client against stand-in helpers (shell scripts) that misbehave on the protocol:
// every such helper must give a failed call, never a hang or a stray process.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "office/HelperProcessEngine.h"

using namespace dravello;

namespace {

struct FakeHelperCase {
    const char* name;
    const char* script;  // body of a /bin/sh script standing in for dravello-office
    bool starts;
    int crashes;  // counted after one load
    int timeouts;
    FailureReason reason;  // of the failed load
};

void PrintTo(const FakeHelperCase& c, std::ostream* out) {
    *out << c.name;
}

class MisbehavingHelper : public ::testing::TestWithParam<FakeHelperCase> {};

TEST_P(MisbehavingHelper, GivesAFailedCallAndLeavesNoProcess) {
    const FakeHelperCase& c = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString script = work.filePath(QStringLiteral("fake-helper"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("#!/bin/sh\n") + c.script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    HelperProcessEngine::Options options;
    options.helperPath = script;
    options.programDir = work.path();
    options.timeoutSeconds = 2;
    HelperProcessEngine engine(options);
    EXPECT_EQ(engine.start(nullptr), c.starts);
    const pid_t helper = engine.helperPid();
    // A document that exists, so that a jailed helper gets its copy.
    const QString document = work.filePath(QStringLiteral("a.docx"));
    ASSERT_TRUE(QFile(document).open(QIODevice::WriteOnly));
    EngineFailure error;
    EXPECT_EQ(engine.load(document, EngineFamily::Text, &error), 0);
    EXPECT_FALSE(error.text.isEmpty());
    EXPECT_EQ(error.reason, c.reason);
    const auto counters = engine.counters();
    EXPECT_EQ(counters.crashes, c.crashes);
    EXPECT_EQ(counters.timeouts, c.timeouts);
    engine.shutdown();
    EXPECT_TRUE(helper == 0 || kill(helper, 0) != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, MisbehavingHelper,
    ::testing::Values(
        FakeHelperCase{"OtherProtocolVersion", "echo 'DRAVELLO-OFFICE 1 READY'\nsleep 60\n", false,
                       0, 0, FailureReason::EngineCannotStart},
        FakeHelperCase{"EngineFailedToStart",
                       "echo 'DRAVELLO-OFFICE 2 FAILED cannot start the office engine'\n", false, 0,
                       0, FailureReason::EngineCannotStart},
        FakeHelperCase{"NeverGreets", "sleep 60\n", false, 0, 0, FailureReason::EngineCannotStart},
        FakeHelperCase{"GarbledAnswer",
                       "echo 'DRAVELLO-OFFICE 2 READY'\nread r\necho '%PDF-1.7'\n"
                       "sleep 60\n",
                       true, 1, 0, FailureReason::EngineStopped},
        // Writes without end and no line end: the answer is cut off, not kept growing.
        FakeHelperCase{"EndlessAnswer",
                       "echo 'DRAVELLO-OFFICE 2 READY'\nread r\nhead -c 3000000 /dev/zero\n"
                       "sleep 60\n",
                       true, 1, 0, FailureReason::EngineStopped},
        FakeHelperCase{"ExitsAfterGreeting", "echo 'DRAVELLO-OFFICE 2 READY'\n", true, 1, 0,
                       FailureReason::EngineStopped},
        FakeHelperCase{"SilentOnLoad", "echo 'DRAVELLO-OFFICE 2 READY'\nread r\nsleep 60\n", true,
                       0, 1, FailureReason::TimedOut},
        // An answer whose reason word this client does not know still fails the load.
        FakeHelperCase{"UnknownReason",
                       "echo 'DRAVELLO-OFFICE 2 READY'\nread r\necho 'ERROR no-such-reason odd'\n"
                       "sleep 60\n",
                       true, 0, 0, FailureReason::Unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
