#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "office/JailPlacement.h"
#include "office/MemoryWatch.h"
#include "platform/linux/NoFollowFolder.h"

namespace dravello {

class LauncherThread;

// One process of the office engine (the dravello-office helper, or a one-shot conversion):
// its own process group, a parent-death signal, a private workspace that is also its TMPDIR
// (wiped once the process has exited and the object goes) and, for the helper, one socket
// for its stdin/stdout. Its stderr goes to a log file. Where the system allows, the process
// runs in a jail (EngineJail) that shows it its workspace, the program's own files, the
// folders the caller names and the documents shown to it (JailPlacement), each at its own
// path, and no network. The process can write its workspace: the client works in it only
// through NoFollowFolder. Its memory is watched against a cap (MemoryWatch). Destroying the
// object kills what is left of the process.
class EngineProcess {
  public:
    // TooLarge: the process passed its memory cap and was killed. TooLong: it wrote more than
    // kMaxLineBytes without a line end (no answer of the protocol is that long).
    enum class ReadStatus { Line, EndOfFile, TimedOut, TooLarge, TooLong };
    static constexpr std::size_t kMaxLineBytes = 1024 * 1024;
    // Where the program's stdin and stdout go: a socket the client speaks on, or (input
    // empty) the log.
    enum class Channel { Socket, Log };
    using Clock = std::chrono::steady_clock;

    // What to run, and what a jailed process may see beyond the system and its workspace.
    struct Command {
        QString program;
        QStringList arguments;
        QStringList readable;  // the program's own files and documents, read-only
        QStringList writable;  // its profile, read-write
        // Empty folders of its own in memory, read-write, for a program that insists on
        // writing there.
        QStringList scratch = {};
    };

    // Makes the private workspace of a new process; nothing runs yet. Null with `error`
    // filled when the folder cannot be made.
    static std::unique_ptr<EngineProcess> prepare(QString* error);
    // prepare() and start() with a socket in one.
    static std::unique_ptr<EngineProcess> launch(LauncherThread& launcher, const Command& command,
                                                 const QString& logPath, QString* error);
    // Starts the command (once), jailed where EngineJail::Current() says so; false with
    // `error` filled when it cannot be started. The first process does not wait for the jail's
    // try (EngineJail::Expected()).
    bool start(LauncherThread& launcher, const Command& command, const QString& logPath,
               Channel channel, QString* error);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Sends one line (a '\n' is added). False when the helper is gone.
    bool send(const std::string& line);
    // Reads one line (without its '\n') until `deadline`.
    ReadStatus readLine(std::string* line, Clock::time_point deadline);
    // Kills the helper's whole process group at once. Callable from any thread.
    void kill();
    // Waits up to `wait` for the helper to exit; true once it has been reaped (also when it
    // was killed for passing its memory cap).
    bool waitForExit(std::chrono::milliseconds wait);
    // The most resident memory, in bytes, the process and everything it started may use
    // together; 0 for no cap. While readLine() or waitForExit() wait, a process that passes
    // it is killed at once. Callable from any thread.
    void setMemoryCap(qint64 bytes) { m_memory.setCap(bytes); }
    // Whether the process was killed for passing its memory cap.
    bool passedMemoryCap() const { return m_passedMemoryCap.load(); }
    // How the helper ended ("exit status 1", "signal 9"), once reaped.
    QString exitDescription() const;
    pid_t pid() const { return m_pid; }
    // Whether it was started in the jail.
    bool confined() const { return m_confined; }
    // The private workspace, which lives as long as the object.
    const QString& tempFolder() const { return m_tempFolder; }
    // The folder for what the process writes, by its path (for the process) and opened (for
    // the client: not open once the process has put a link or a file in its place).
    QString outputFolder() const { return m_tempFolder + QStringLiteral("/out"); }
    NoFollowFolder output() const { return m_workspace.folder(QStringLiteral("out")); }
    // The jail's root: the workspace's folder in which documents are placed for a jailed
    // process, read-only to it (so that a hard link there cannot be written through).
    QString rootFolder() const { return m_tempFolder + QStringLiteral("/root"); }

    // The documents shown to the process, each at its own path.
    JailPlacement& placement() { return m_placement; }

    // The folder that holds the helpers' private temp folders (ProcessFolders: one per
    // helper, named after its client); folders of clients that are gone are wiped on the next
    // launch.
    static QString TempRoot();

  private:
    explicit EngineProcess(QString tempFolder);
    enum class Receipt { Received, Nothing, Closed };
    // Starts the command, jailed as `jail` says.
    bool spawn(LauncherThread& launcher, const Command& command, const QString& logPath,
               Channel channel, const EngineJail::State& jail, QString* error);
    // Waits up to `waitMs` for what the process writes and adds it to the buffer.
    Receipt receive(int waitMs);
    // Kills the process if it uses more than its cap; true when it did.
    bool killIfPastMemoryCap();

    pid_t m_pid = -1;
    bool m_confined = false;
    int m_fd = -1;
    const QString m_tempFolder;
    std::string m_buffer;
    std::atomic<bool> m_reaped{false};
    int m_status = 0;
    std::atomic<bool> m_passedMemoryCap{false};
    MemoryWatch m_memory;
    NoFollowFolder m_workspace;  // the temp folder, opened when it was made
    JailPlacement m_placement;
};

}  // namespace dravello
