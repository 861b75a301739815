#include "windows/RecordingServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <windows.h>

namespace dravello::test {

QString RecordingServerProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return QFileInfo(QString::fromWCharArray(path)).dir().filePath("dravello_recording_server.exe");
}

int RunRecordingServer(const QStringList& arguments) {
    QProcess server;
    server.start(RecordingServerProgram(), arguments);
    return server.waitForFinished(60000) ? server.exitCode() : -1;
}

}  // namespace dravello::test
