#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace dravello {

// Keeps the program to one running instance. On Linux, one per user: the first instance
// listens on a local socket named after the program and the user; a later start connects to
// it, which asks the first to bring its window forward, and then ends. On Windows the first
// instance holds the named mutex `key` ("Dravello"); a later start (also one that may not
// open the mutex, made by an instance with other rights) finds the running instance's window
// by its title, shows it (restores it when minimised), brings it to the foreground, flashes
// it, and ends.
class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(QString key = DefaultKey(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance; it then answers later starts until it
    // ends. False when a running instance was found and told to show its window.
    bool claim();

    // Linux: "Dravello-" and the user's name, in the user's private runtime folder.
    // Windows: "Dravello".
    static QString DefaultKey();
    // Linux: the lock file that lets one start at a time claim `key`, beside its socket.
    static QString LockPath(const QString& key);

  signals:
    // A later start asked this instance to show its window.
    void activationRequested();

  private:
    bool tellRunningInstance() const;

    QString m_key;
    QLocalServer m_server;
    qintptr m_mutex = 0;  // Windows: the named mutex held while this instance runs
};

}  // namespace dravello
