#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace dravello {

class LauncherThread;

// One running dravello-office helper: its own process group, a parent-death signal, a
// private TMPDIR (wiped once the helper has exited) and one socket for its stdin/stdout.
// Its stderr goes to a log file. Destroying the object kills what is left of the helper.
class EngineProcess {
  public:
    enum class ReadStatus { Line, EndOfFile, TimedOut };
    using Clock = std::chrono::steady_clock;

    // Starts `program` with `arguments`; null with `error` filled when it cannot be started.
    static std::unique_ptr<EngineProcess> launch(LauncherThread& launcher, const QString& program,
                                                 const QStringList& arguments,
                                                 const QString& logPath, QString* error);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Sends one line (a '\n' is added). False when the helper is gone.
    bool send(const std::string& line);
    // Reads one line (without its '\n') until `deadline`.
    ReadStatus readLine(std::string* line, Clock::time_point deadline);
    // Kills the helper's whole process group at once. Callable from any thread.
    void kill();
    // Waits up to `wait` for the helper to exit; true once it has been reaped.
    bool waitForExit(std::chrono::milliseconds wait);
    // How the helper ended ("exit status 1", "signal 9"), once reaped.
    QString exitDescription() const;
    pid_t pid() const { return m_pid; }

    // The folder that holds the helpers' private temp folders (one per helper, named
    // "<client pid>-<n>"); folders of clients that are gone are wiped on the next launch.
    static QString TempRoot();

  private:
    EngineProcess(pid_t pid, int fd, QString tempFolder);

    const pid_t m_pid;
    const int m_fd;
    const QString m_tempFolder;
    std::string m_buffer;
    std::atomic<bool> m_reaped{false};
    int m_status = 0;
};

}  // namespace dravello
