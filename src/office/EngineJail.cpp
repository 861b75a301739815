#include "office/EngineJail.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace dravello {

namespace {

constexpr char kSwitch[] = "DRAVELLO_ENGINE_CONFINE";
constexpr auto kProbeWait = std::chrono::seconds(10);

// Namespaces, privileges and life of the jail.
const char* const kIsolation[] = {
    "--unshare-all",             // its own network (loopback only), mounts, processes, ...
    "--die-with-parent",         // it ends with the process that started it
    "--new-session",             // no terminal to type into
    "--cap-drop",        "ALL",  // no capabilities; bwrap also sets no-new-privileges
};

// The system's programs, libraries, fonts and shared data, shown read-only.
constexpr char kSystem[] = "/usr";

// Top-level folders of the system's programs and libraries: links into /usr on a merged
// system (made again as links), folders of their own on an older one (shown read-only).
const char* const kSystemRoots[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};

// What the office reads outside /usr, each shown read-only where it exists.
const char* const kSystemFiles[] = {
    "/etc/fonts",              // the font configuration
    "/var/cache/fontconfig",   // the font cache: without it every start scans every font
    "/etc/libreoffice",        // the office's configuration; Debian's office folder links
    "/var/lib/libreoffice",    // into these three
    "/var/spool/libreoffice",  //
    "/etc/ld.so.cache",        // library, user and time zone look-ups
    "/etc/nsswitch.conf",
    "/etc/passwd",
    "/etc/group",
    "/etc/localtime",
    // the system's huge page settings, by which the allocator knows it may ask for them
    "/sys/kernel/mm/transparent_hugepage",
};

// Programs of the system the office would start and a conversion never needs, shown as an
// empty file that cannot run: the signature checking starts GnuPG's tools at every engine's
// first document (five processes, each a copy of the whole office, for a few tenths of a
// second), and without them it knows at once that it has none.
const char* const kHiddenPrograms[] = {"/usr/bin/gpgconf", "/usr/bin/gpg", "/usr/bin/gpgsm",
                                       "/usr/bin/gpg2"};

// Kernel file systems of the jail's namespaces: folders of its own, in which no file of the
// root folder shows.
struct OwnFolder {
    const char* option;
    const char* path;
};
constexpr OwnFolder kOwnFolders[] = {{"--proc", "/proc"}, {"--dev", "/dev"}};

void Append(QStringList* list, std::initializer_list<QString> items) {
    for (const QString& item : items) *list << item;
}

// Whether `path` is `folder` or lies in it.
bool Within(const QString& path, const QString& folder) {
    return path.startsWith(folder) &&
           (path.size() == folder.size() || path.at(folder.size()) == u'/');
}

// The system's files, each at its own path, and the folders of the jail's own.
QStringList SystemOptions() {
    const QString system = QString::fromLatin1(kSystem);
    QStringList options{QStringLiteral("--ro-bind"), system, system};
    for (const char* root : kSystemRoots) {
        const QString path = QString::fromLatin1(root);
        const QFileInfo info(path);
        if (info.isSymLink())
            Append(&options, {QStringLiteral("--symlink"), info.symLinkTarget(), path});
        else if (info.isDir())
            Append(&options, {QStringLiteral("--ro-bind"), path, path});
    }
    for (const char* file : kSystemFiles) {
        const QString path = QString::fromLatin1(file);
        Append(&options, {QStringLiteral("--ro-bind-try"), path, path});
    }
    for (const char* program : kHiddenPrograms) {
        if (QFileInfo::exists(QString::fromLatin1(program)))
            Append(&options, {QStringLiteral("--ro-bind"), QStringLiteral("/dev/null"),
                              QString::fromLatin1(program)});
    }
    for (const OwnFolder& folder : kOwnFolders)
        Append(&options, {QString::fromLatin1(folder.option), QString::fromLatin1(folder.path)});
    return options;
}

// Runs `argv` with its stderr collected; true when it exited with status 0, else `error`
// holds the first line it wrote (or how it ended).
bool RunQuietly(const QStringList& arguments, QString* error) {
    std::vector<std::string> strings;
    for (const QString& argument : arguments)
        strings.push_back(QFile::encodeName(argument).toStdString());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot make a pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        *error = QStringLiteral("cannot run %1").arg(arguments.first());
        return false;
    }
    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + kProbeWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{pipeFds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            output = "it did not finish within 10 s";
            break;
        }
        char chunk[1024];
        const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(chunk, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    *error = QString::fromLocal8Bit(output.trimmed().split('\n').value(0)).trimmed();
    if (error->isEmpty()) {
        *error = WIFSIGNALED(status) ? QStringLiteral("signal %1").arg(WTERMSIG(status))
                                     : QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    }
    return false;
}

// The bwrap program, or empty with `state.why` saying so.
QString FindBwrap(EngineJail::State* state) {
    const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    if (bwrap.isEmpty()) state->why = QStringLiteral("bubblewrap (bwrap) is not installed");
    return bwrap;
}

// Whether this system can make the jail: bwrap is there and an empty jail starts.
EngineJail::State Probe() {
    EngineJail::State state;
    state.bwrap = FindBwrap(&state);
    if (state.bwrap.isEmpty()) return state;
    QString error;
    EngineJail::View nothing;
    nothing.workFolder = QStringLiteral("/");
    if (RunQuietly(EngineJail::Command(state, QStringLiteral("true"), {}, nothing), &error)) {
        state.confined = true;
        return state;
    }
    state.bwrap.clear();
    state.why = QStringLiteral("bubblewrap cannot set up the jail here (%1)").arg(error);
    return state;
}

// The one try of the process, and whether it has been made.
class OneProbe {
  public:
    const EngineJail::State& result() {
        std::call_once(m_once, [this] {
            m_state = Probe();
            m_done = true;
        });
        return m_state;
    }
    bool done() const { return m_done; }

  private:
    std::once_flag m_once;
    std::atomic<bool> m_done{false};
    EngineJail::State m_state;
};

OneProbe& TheProbe() {
    static OneProbe probe;
    return probe;
}

}  // namespace

QString EngineJail::State::description() const {
    if (confined)
        return QStringLiteral(
            "the office engine runs confined by bubblewrap: no network, and of the files only "
            "the office, the system's libraries and fonts, its profile, its workspace and "
            "each document it converts, at the document's own path");
    if (refused)
        return QStringLiteral(
                   "the office engine must run confined (%1=1), which cannot be set up here: %2")
            .arg(QLatin1String(kSwitch), why);
    return QStringLiteral(
               "the office engine runs unconfined, with the user's access to every file and "
               "the network: %1")
        .arg(why);
}

EngineJail::State EngineJail::Current() {
    const QByteArray setting = qgetenv(kSwitch);
    if (setting == "0") {
        State off;
        off.why = QStringLiteral("%1=0 turns confinement off").arg(QLatin1String(kSwitch));
        return off;
    }
    State state = TheProbe().result();
    state.refused = !state.confined && setting == "1";
    return state;
}

EngineJail::State EngineJail::Expected() {
    if (qgetenv(kSwitch) == "0" || TheProbe().done()) return Current();
    State state;
    state.bwrap = FindBwrap(&state);
    if (state.bwrap.isEmpty()) return Current();
    state.confined = true;
    state.tried = false;
    return state;
}

QStringList EngineJail::Command(const State& state, const QString& program,
                                const QStringList& arguments, const View& view) {
    QStringList command{state.bwrap};
    for (const char* option : kIsolation) command << QString::fromLatin1(option);
    if (!view.root.isEmpty()) Append(&command, {QStringLiteral("--bind"), view.root, "/"});
    command << SystemOptions();
    for (const QString& path : view.scratch) Append(&command, {QStringLiteral("--tmpfs"), path});
    for (const QString& path : view.readable)
        Append(&command, {QStringLiteral("--ro-bind"), path, path});
    for (const QString& path : view.writable)
        Append(&command, {QStringLiteral("--bind"), path, path});
    for (const QString& path : view.readOnly)
        Append(&command, {QStringLiteral("--ro-bind"), path, path});
    // The root folder, which now holds the mount points of all of the above, becomes
    // read-only; what is mounted in it keeps its own access.
    if (!view.root.isEmpty()) Append(&command, {QStringLiteral("--remount-ro"), "/"});
    Append(&command, {QStringLiteral("--chdir"), view.workFolder, QStringLiteral("--"), program});
    return command << arguments;
}

bool EngineJail::Shows(const View& view, const QString& path) {
    QStringList shown = view.readable + view.writable + view.readOnly;
    shown << QString::fromLatin1(kSystem);
    for (const char* root : kSystemRoots) shown << QString::fromLatin1(root);
    for (const char* file : kSystemFiles) shown << QString::fromLatin1(file);
    return std::any_of(shown.cbegin(), shown.cend(),
                       [&path](const QString& folder) { return Within(path, folder); });
}

QString EngineJail::OwnFolderOf(const View& view, const QString& path) {
    QStringList own = view.scratch;
    for (const OwnFolder& folder : kOwnFolders) own << QString::fromLatin1(folder.path);
    for (const QString& folder : own)
        if (Within(path, folder)) return folder;
    return {};
}

}  // namespace dravello
