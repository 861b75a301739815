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
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "office/LauncherThread.h"

extern char** environ;

namespace dravello {

namespace {

std::atomic<int> g_launchCount{0};

// How often a process under a memory cap is looked at while the client waits for it, and how
// often the processes it started are looked for again.
constexpr auto kMemoryCheck = std::chrono::milliseconds(100);
constexpr auto kTreeScan = std::chrono::seconds(1);

// Wipes the temp folders of clients that no longer run (a killed client cannot wipe its own).
void WipeAbandonedTempFolders(const QString& root) {
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t owner = static_cast<pid_t>(entry.section(QLatin1Char('-'), 0, 0).toInt(&ok));
        if (ok && owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(
                QFile::encodeName(root + QLatin1Char('/') + entry).constData(), ignored);
        }
    }
}

// The process `root` and its descendants: every process of the system whose chain of
// parents leads to it.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
    const std::filesystem::directory_iterator end;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error); !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        char stat[512];
        const int fd = ::open((it->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (n <= 0) continue;
        stat[n] = '\0';
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const char* close = std::strrchr(stat, ')');
        int parent = 0;
        if (close && std::sscanf(close + 1, " %*c %d", &parent) == 1)
            parents.emplace_back(static_cast<pid_t>(std::stoi(name)), parent);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i]) tree.push_back(pid);
    return tree;
}

// The resident memory of `pids` together, in bytes (a process that is gone counts 0).
qint64 ResidentBytes(const std::vector<pid_t>& pids) {
    static const qint64 kPageSize = sysconf(_SC_PAGESIZE);
    qint64 pages = 0;
    for (const pid_t pid : pids) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char statm[128];
        const ssize_t n = ::read(fd, statm, sizeof statm - 1);
        ::close(fd);
        if (n <= 0) continue;
        statm[n] = '\0';
        long long size = 0, resident = 0;
        if (std::sscanf(statm, "%lld %lld", &size, &resident) == 2) pages += resident;
    }
    return pages * kPageSize;
}

bool MakePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == getuid();
}

// The client's environment with the workspace as the temp folder and, in a jail (whose home
// is read-only), as the cache folder too.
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
    return environment;
}

// Puts `document` at `copy`, a new name: a hard link (to the file a symbolic link names)
// where the file system allows it, else a copy.
bool LinkOrCopy(const QString& document, const QString& copy) {
    return linkat(AT_FDCWD, QFile::encodeName(document).constData(), AT_FDCWD,
                  QFile::encodeName(copy).constData(), AT_SYMLINK_FOLLOW) == 0 ||
           QFile::copy(document, copy);
}

QString ParentOf(const QString& path) {
    return path.left(path.lastIndexOf(u'/'));
}

// Removes the empty folders from `folder` up to `floor`, which stays.
void RemoveEmptyFolders(QString folder, const QString& floor) {
    while (folder.size() > floor.size() && folder.startsWith(floor + u'/') &&
           ::rmdir(QFile::encodeName(folder).constData()) == 0)
        folder = ParentOf(folder);
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

QString EngineProcess::TempRoot() {
    return QDir::tempPath() + QStringLiteral("/dravello-office-%1").arg(getuid());
}

std::unique_ptr<EngineProcess> EngineProcess::prepare(QString* error) {
    const QString root = TempRoot();
    const QString tempFolder =
        root + QStringLiteral("/%1-%2").arg(getpid()).arg(g_launchCount.fetch_add(1));
    // Another client may remove the (empty) root between the two steps: try twice.
    const auto makeFolders = [&] {
        return MakePrivateFolder(root) && MakePrivateFolder(tempFolder);
    };
    if (!makeFolders() && !makeFolders()) {
        *error = QStringLiteral("cannot create the private temp folder %1").arg(tempFolder);
        return nullptr;
    }
    WipeAbandonedTempFolders(root);
    std::unique_ptr<EngineProcess> process(new EngineProcess(tempFolder));
    if (!MakePrivateFolder(process->rootFolder()) || !MakePrivateFolder(process->outputFolder())) {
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
    const EngineJail::State jail = EngineJail::Current();
    if (jail.refused) {
        *error = jail.description();
        return false;
    }
    QStringList commandLine = QStringList{command.program} + command.arguments;
    if (jail.confined) {
        // Its root folder is read-only to it, all else of its workspace is its own.
        m_view = {.root = rootFolder(),
                  .scratch = command.scratch,
                  .readable = command.readable,
                  .writable = command.writable + QStringList{m_tempFolder},
                  .readOnly = {rootFolder()},
                  .workFolder = m_tempFolder};
        commandLine = EngineJail::Command(jail, command.program, command.arguments, m_view);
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
    return true;
}

EngineProcess::EngineProcess(QString tempFolder) : m_tempFolder(std::move(tempFolder)) {}

EngineProcess::~EngineProcess() {
    if (m_pid > 0 && !m_reaped) {
        kill();
        waitForExit(std::chrono::hours(1));
    }
    if (m_fd >= 0) ::close(m_fd);
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(m_tempFolder).constData(), ignored);
    // The root goes too once no helper of this user has a folder in it.
    std::filesystem::remove(QFile::encodeName(TempRoot()).constData(), ignored);
}

QString EngineProcess::show(const QString& document, QString* error) {
    if (!m_confined || EngineJail::Shows(m_view, document)) return document;
    // The file goes to the same path in the root folder. Where a folder of the jail's own
    // covers that path, the jail sees it through its view of the root folder instead.
    const QString ownFolder = EngineJail::OwnFolderOf(m_view, document);
    Placed& placed = m_placed[document];
    if (placed.shows == 0) {
        placed.file = rootFolder() + document;
        placed.floor = rootFolder() + ownFolder;
        if (!QDir().mkpath(ParentOf(placed.file)) || !LinkOrCopy(document, placed.file)) {
            *error = QStringLiteral("cannot link or copy it into the engine's jail at %1")
                         .arg(placed.file);
            RemoveEmptyFolders(ParentOf(placed.file), placed.floor);
            m_placed.erase(document);
            return {};
        }
    }
    ++placed.shows;
    return ownFolder.isEmpty() ? document : placed.file;
}

void EngineProcess::withdraw(const QString& document) {
    const auto found = m_placed.find(document);
    if (found == m_placed.end() || --found->second.shows > 0) return;
    QFile::remove(found->second.file);
    // No folder below the floor is a mount point of the jail (a document below one is shown
    // as it is), so no removal takes a mount from the jail.
    RemoveEmptyFolders(ParentOf(found->second.file), found->second.floor);
    m_placed.erase(found);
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
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            *line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return ReadStatus::Line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return ReadStatus::TimedOut;
        if (killIfPastMemoryCap()) return ReadStatus::TooLarge;
        const long long slice = m_memoryCap.load() > 0 ? kMemoryCheck.count() : 1000;
        pollfd ready{m_fd, POLLIN, 0};
        const int polled =
            poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), slice)));
        if (polled < 0 && errno != EINTR) return ReadStatus::EndOfFile;
        if (polled <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ReadStatus::EndOfFile;
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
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
    const qint64 cap = m_memoryCap.load();
    if (cap <= 0 || m_pid <= 0 || m_reaped) return false;
    const auto now = Clock::now();
    if (now < m_nextMemoryCheck) return false;
    m_nextMemoryCheck = now + kMemoryCheck;
    if (now >= m_nextTreeScan || m_tree.empty()) {
        m_tree = ProcessTree(m_pid);
        m_nextTreeScan = now + kTreeScan;
    }
    if (ResidentBytes(m_tree) <= cap) return false;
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
