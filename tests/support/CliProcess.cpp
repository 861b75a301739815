/*
 * Starts the program, hands it its whole input at once, then waits for its end and gathers exit
 * status and output. RunCli does this in one call; a test that calls start and finish itself can
 * act while the process runs.
 */
#include "CliProcess.h"

#include <QFile>
#include <QJsonDocument>

#include "TestSupport.h"

namespace dravello::test {

void CliProcess::start(const QStringList& arguments, const QString& tempDir,
                       const QByteArray& input) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tempDir);
    m_process.setProcessEnvironment(env);
    m_process.start(ProgramPath(QStringLiteral("dravello-cli")), arguments);
    m_process.write(input);
    // Gives the program its end of input once the bytes are written; a reader of standard input
    // would otherwise wait on.
    m_process.closeWriteChannel();
}

CliOutcome CliProcess::finish() {
    CliOutcome outcome;
    if (!m_process.waitForFinished(300'000)) m_process.kill();
    // Collects a process just killed; its end is no NormalExit, so exitCode stays -1.
    m_process.waitForFinished();
    if (m_process.exitStatus() == QProcess::NormalExit) outcome.exitCode = m_process.exitCode();
    outcome.stdOut = QString::fromUtf8(m_process.readAllStandardOutput());
    outcome.stdErr = QString::fromUtf8(m_process.readAllStandardError());
    return outcome;
}

CliOutcome RunCli(const QStringList& arguments, const QString& tempDir, const QByteArray& input) {
    CliProcess process;
    process.start(arguments, tempDir, input);
    return process.finish();
}

QJsonObject ReadJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace dravello::test
