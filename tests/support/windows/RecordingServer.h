#pragma once

#include <QString>
#include <QStringList>

namespace dravello::test {

// The recording automation server, built beside the test programs.
QString RecordingServerProgram();

// Whether the process `pid` runs (an office of the recording server, the user's or the run's).
bool ProcessRuns(unsigned long pid);

// Answers the question that the user's own office `pid` (a recording server started by
// hand) waits on, as the user would.
void AnswerRecordingServer(unsigned long pid);

// Runs the recording server with `arguments` ("/register", LOG and ProgIDs; "/unregister" and
// ProgIDs): its exit status, or -1 when it did not end within a minute.
int RunRecordingServer(const QStringList& arguments);

}  // namespace dravello::test
