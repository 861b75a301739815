#pragma once

#include <QString>
#include <QStringList>

namespace dravello::test {

// The recording automation server, built beside the test programs.
QString RecordingServerProgram();

// Runs the recording server with `arguments` ("/register", LOG and ProgIDs; "/unregister" and
// ProgIDs): its exit status, or -1 when it did not end within a minute.
int RunRecordingServer(const QStringList& arguments);

}  // namespace dravello::test
