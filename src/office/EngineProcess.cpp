#include "office/EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include "office/LauncherThread.h"
#include "platform/ProcessFolders.h"

extern char** environ;

namespace dravello {

namespace {

// How often the client looks at a process under a memory cap while it waits for an answer.
constexpr auto kMemoryCheck = std::chrono::milliseconds(100);

// The office's memory comes in transparent huge pages (where the system gives them to those
// who ask): it grows its heap by hundreds of megabytes while it starts and loads, and in
// pages of 4 KiB the faults that fill them cost nearly a tenth of its processor time. The heap
// grows by 4 MiB at a time, so that its growth covers whole huge pages, and all threads share
// it: the heaps glibc makes for other threads get no huge pages, and the helper's warm-up
// thread fills 40 MB at a third of the speed in one. Tunables the user sets are left as they
// are.
constexpr char kAllocatorTunables[] =
    "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.top_pad=4194304:glibc.malloc.arena_max=1";

// The client's environment with the workspace as the temp folder and, in a jail (whose home
// is read-only), as the cache folder too, and the office's allocator tunables.
std::vector<std::string> ChildEnvironment(const QString& tempFolder, bool confined) {
    std::vector<std::string> names{"TMPDIR"};
    if (confined) names.emplace_back("XDG_CACHE_HOME");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const bool replaced = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return variable.starts_with(n + '=');
        });
        if (!replaced) environment.emplace_back(variable);
    }
    for (const std::string& name : names)
        environment.push_back(name + '=' + QFile::encodeName(tempFolder).toStdString());
    if (!getenv("GLIBC_TUNABLES")) environment.emplace_back(kAllocatorTunables);
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

QString EngineProcess::TempRoot() {
    return ProcessFolders::Root(QStringLiteral("dravello-office"));
}

std::unique_ptr<EngineProcess> EngineProcess::prepare(QString* error) {
    const QString tempFolder = ProcessFolders::Make(TempRoot());
    if (tempFolder.isEmpty()) {
        *error = QStringLiteral("cannot create a private temp folder in %1").arg(TempRoot());
        return nullptr;
    }
    std::unique_ptr<EngineProcess> process(new EngineProcess(tempFolder));
    if (!process->m_workspace.isOpen() ||
        !process->m_workspace.makeFolder(QStringLiteral("root")).isOpen() ||
        !process->m_workspace.makeFolder(QStringLiteral("out")).isOpen()) {
        *error = QStringLiteral("cannot create the folders of %1").arg(tempFolder);
        return nullptr;
    }
    return process;
}

std::unique_ptr<EngineProcess> EngineProcess::launch(LauncherThread& launcher,
                                                     const Command& command, const QString& logPath,
                                                     QString* error) {
    std::unique_ptr<EngineProcess> process = prepare(error);
    if (!process || !process->start(launcher, command, logPath, Channel::Socket, error))
        return nullptr;
    return process;
}

bool EngineProcess::start(LauncherThread& launcher, const Command& command, const QString& logPath,
                          Channel channel, QString* error) {
    // The first process does not wait for the one try of the jail (a bwrap run of some tens
    // of milliseconds): it starts jailed while the try runs, and is started again without the
    // jail should the try fail. The try runs from the launcher thread, at normal priority,
    // whatever the priority of the thread asking for the process.
    const EngineJail::State expected = EngineJail::Expected();
    if (expected.refused) {
        *error = expected.description();
        return false;
    }
    if (!spawn(launcher, command, logPath, channel, expected, error)) return false;
    if (expected.tried) return true;
    EngineJail::State jail;
    launcher.run([&jail] { jail = EngineJail::Current(); });
    if (jail.confined) return true;
    // The jailed start has failed or soon will (bwrap's words are in the log).
    kill();
    waitForExit(std::chrono::seconds(10));
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_pid = -1;
    m_reaped = false;
    m_status = 0;
    m_buffer.clear();
    m_placement = {};
    if (jail.refused) {
        *error = jail.description();
        return false;
    }
    return spawn(launcher, command, logPath, channel, jail, error);
}

bool EngineProcess::spawn(LauncherThread& launcher, const Command& command, const QString& logPath,
                          Channel channel, const EngineJail::State& jail, QString* error) {
    QStringList commandLine = QStringList{command.program} + command.arguments;
    if (jail.confined) {
        // Its root folder is read-only to it, all else of its workspace is its own.
        m_placement = JailPlacement({.root = rootFolder(),
                                     .scratch = command.scratch,
                                     .readable = command.readable,
                                     .writable = command.writable + QStringList{m_tempFolder},
                                     .readOnly = {rootFolder()},
                                     .workFolder = m_tempFolder});
        commandLine =
            EngineJail::Command(jail, command.program, command.arguments, m_placement.view());
    }
    std::vector<std::string> argv;
    for (const QString& word : commandLine) argv.push_back(QFile::encodeName(word).toStdString());
    std::vector<std::string> environment = ChildEnvironment(m_tempFolder, jail.confined);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> environmentPointers = Pointers(environment);
    const QByteArray log = QFile::encodeName(logPath);
    const bool socket = channel == Channel::Socket;

    int sockets[2] = {-1, -1};
    pid_t pid = -1;
    launcher.run([&] {
        if (socket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int errFd = logFd >= 0 ? logFd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Without the socket, input is empty and the output joins the log.
        const int inFd = socket ? sockets[1] : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int outFd = socket ? sockets[1] : errFd;
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            dup2(inFd, STDIN_FILENO);
            dup2(outFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            // Nothing else of the client (sockets, other children's pipes) stays open in
            // the long-lived helper.
            close_range(3, ~0U, 0);
            execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
            _exit(127);
        }
        if (pid > 0) setpgid(pid, pid);  // no race with the child's own call
        if (socket)
            ::close(sockets[1]);
        else if (inFd >= 0)
            ::close(inFd);
        if (errFd >= 0) ::close(errFd);
    });
    if (pid <= 0) {
        if (sockets[0] >= 0) ::close(sockets[0]);
        *error = QStringLiteral("cannot start %1").arg(commandLine.first());
        return false;
    }
    m_pid = pid;
    m_confined = jail.confined;
    m_fd = sockets[0];
    m_memory.watch(pid);
    return true;
}

EngineProcess::EngineProcess(QString tempFolder)
    : m_tempFolder(std::move(tempFolder)), m_workspace(NoFollowFolder::open(m_tempFolder)) {}

EngineProcess::~EngineProcess() {
    if (m_pid > 0 && !m_reaped) {
        kill();
        waitForExit(std::chrono::hours(1));
    }
    if (m_fd >= 0) ::close(m_fd);
    // The process may have left links in its workspace: none is followed. The root goes too
    // once no helper of this user has a folder in it.
    m_workspace = {};
    ProcessFolders::Remove(m_tempFolder);
}

bool EngineProcess::send(const std::string& line) {
    const std::string framed = line + '\n';
    size_t written = 0;
    while (written < framed.size()) {
        const ssize_t n =
            ::send(m_fd, framed.data() + written, framed.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

EngineProcess::ReadStatus EngineProcess::readLine(std::string* line, Clock::time_point deadline) {
    for (;;) {
        // What has arrived is taken before the deadline or the memory cap decide: a process
        // that has answered is not killed for the time or the memory it took to answer.
        const Receipt receipt = receive(0);
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            *line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return ReadStatus::Line;
        }
        if (m_buffer.size() > kMaxLineBytes) return ReadStatus::TooLong;
        if (receipt == Receipt::Closed) return ReadStatus::EndOfFile;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return ReadStatus::TimedOut;
        if (receipt == Receipt::Received) continue;
        if (killIfPastMemoryCap()) return ReadStatus::TooLarge;
        const long long slice = m_memory.cap() > 0 ? kMemoryCheck.count() : 1000;
        receive(static_cast<int>(std::min<long long>(left.count(), slice)));
    }
}

EngineProcess::Receipt EngineProcess::receive(int waitMs) {
    pollfd ready{m_fd, POLLIN, 0};
    const int polled = poll(&ready, 1, waitMs);
    if (polled < 0) return errno == EINTR ? Receipt::Nothing : Receipt::Closed;
    if (polled == 0) return Receipt::Nothing;
    char chunk[4096];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) return Receipt::Nothing;
    if (n <= 0) return Receipt::Closed;
    m_buffer.append(chunk, static_cast<size_t>(n));
    return Receipt::Received;
}

void EngineProcess::kill() {
    if (m_pid > 0 && !m_reaped) ::kill(-m_pid, SIGKILL);
}

bool EngineProcess::waitForExit(std::chrono::milliseconds wait) {
    if (m_pid <= 0) return true;
    const auto deadline = Clock::now() + wait;
    while (!m_reaped) {
        // Look without reaping first: while the helper is a zombie its process group id
        // cannot be reused, so whatever it started in the group can still be killed safely.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
            errno == ECHILD) {
            m_reaped = true;
            break;
        }
        if (info.si_pid == m_pid) {
            ::kill(-m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            m_reaped = true;
            break;
        }
        if (Clock::now() >= deadline) return false;
        killIfPastMemoryCap();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool EngineProcess::killIfPastMemoryCap() {
    if (m_pid <= 0 || m_reaped || !m_memory.pastCap()) return false;
    m_passedMemoryCap = true;
    kill();
    return true;
}

QString EngineProcess::exitDescription() const {
    if (!m_reaped) return QStringLiteral("still running");
    if (WIFSIGNALED(m_status)) return QStringLiteral("signal %1").arg(WTERMSIG(m_status));
    return QStringLiteral("exit status %1").arg(WEXITSTATUS(m_status));
}

}  // namespace dravello
