#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace dravello::test {

// How a run of dravello-cli ended: its exit status (-1 when it crashed or was killed) and
// what it printed.
struct CliOutcome {
    int exitCode = -1;
    QString stdOut;
    QString stdErr;
};

// A dravello-cli process with a temp folder of its own and `input` on its standard input, so
// that several can run at once.
class CliProcess {
  public:
    void start(const QStringList& arguments, const QString& tempDir, const QByteArray& input = {});
    // Waits for the end (five minutes at most).
    CliOutcome finish();
    QProcess& process() { return m_process; }

  private:
    QProcess m_process;
};

// Runs dravello-cli to its end.
CliOutcome RunCli(const QStringList& arguments, const QString& tempDir,
                  const QByteArray& input = {});

// The JSON object in the file at `path` (a report of --json); empty when there is none.
QJsonObject ReadJsonFile(const QString& path);

}  // namespace dravello::test
