#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>

namespace dravello {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr QByteArrayView kShowRequest = "show\n";

// An exclusive lock on a file, held while it lives; the file itself stays. The system lets go
// of it when the process ends, however it ends.
class FileLock {
  public:
    explicit FileLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    const int m_fd;
};

}  // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent), m_key(std::move(key)) {
    // No access options: with them Qt binds under a temporary name and renames the socket
    // into place, which would silently replace a running instance's socket.
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit activationRequested();
        }
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultKey() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QString::number(::getuid());
    // In the user's private runtime folder (mode 0700), so that no other user can take the
    // name or talk to the running instance, and every start of this user finds the same one.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = QStringLiteral("Dravello-") + user;
    return folder.isEmpty() ? name : folder + u'/' + name;
}

QString SingleInstance::LockPath(const QString& key) {
    // A bare name is a socket in the temp folder.
    const QString socket = QFileInfo(key).isAbsolute() ? key : QDir::temp().filePath(key);
    return socket + QStringLiteral(".lock");
}

bool SingleInstance::claim() {
    // One start at a time, beside the socket: of two starts after a crash, the second finds
    // the first one's fresh server instead of removing it as the name left by the crash.
    const FileLock lock(LockPath(m_key));
    // Binding the name is the atomic test: of two simultaneous starts only one succeeds.
    if (m_server.listen(m_key)) return true;
    if (m_server.serverError() != QAbstractSocket::AddressInUseError) return true;
    if (tellRunningInstance()) return false;
    // The name is left over from an instance that ended without removing it.
    QLocalServer::removeServer(m_key);
    m_server.listen(m_key);
    return true;  // without a server this instance still runs, as the only one it knows of
}

bool SingleInstance::tellRunningInstance() const {
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    socket.write(kShowRequest.data(), kShowRequest.size());
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

}  // namespace dravello
