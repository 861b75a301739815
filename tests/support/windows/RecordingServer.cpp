/*
 * Finds, runs and signals the recording server from a test; processes are named by pid, and a
 * named event carries the answer.
 */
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

bool ProcessRuns(unsigned long pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    DWORD code = 0;
    // A process that has ended can still be opened while a handle to it remains, so its exit code
    // decides.
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

void AnswerRecordingServer(unsigned long pid) {
    const std::wstring name = L"Local\\dravello-recording-answer-" + std::to_wstring(pid);
    // Opens the event if one of this name exists already, whichever side made it.
    const HANDLE answer = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    SetEvent(answer);
    CloseHandle(answer);
}

int RunRecordingServer(const QStringList& arguments) {
    QProcess server;
    server.start(RecordingServerProgram(), arguments);
    // After a timeout, QProcess's destructor kills the server.
    return server.waitForFinished(60000) ? server.exitCode() : -1;
}

}  // namespace dravello::test
