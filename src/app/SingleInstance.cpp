#include "app/SingleInstance.h"

#include <unistd.h>

#include <QLocalSocket>
#include <QStandardPaths>

namespace dravello {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr QByteArrayView kShowRequest = "show\n";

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

QString SingleInstance::DefaultKey() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QString::number(::getuid());
    // In the user's private runtime folder (mode 0700), so that no other user can take the
    // name or talk to the running instance, and every start of this user finds the same one.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = QStringLiteral("Dravello-") + user;
    return folder.isEmpty() ? name : folder + u'/' + name;
}

bool SingleInstance::claim() {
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
