#pragma once

#include <QString>
#include <QStringList>

namespace dravello::test {

// The recording automation server, built beside the test programs.
QString RecordingServerProgram();

// Answers the question that the user's own office `pid` (a recording server started by
// hand) waits on, as the user would.
void AnswerRecordingServer(unsigned long pid);

// Runs the recording server with `arguments` ("/register", LOG and ProgIDs; "/unregister" and
// ProgIDs): its exit status, or -1 when it did not end within a minute.
int RunRecordingServer(const QStringList& arguments);

}  // namespace dravello::test
