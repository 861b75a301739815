/*
 * Helpers shared by the tests: a recorder that stands in for the message handler while it lives,
 * paths built on folders fixed at compile time, and a snapshot of a folder's files for comparison.
 */
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace dravello::test {

MessageRecorder::MessageRecorder() {
    m_previous = SetMessageHandler([this](const QString& text) {
        std::lock_guard lock(m_mutex);
        m_messages << text;
    });
}

MessageRecorder::~MessageRecorder() {
    // Puts the earlier handler back, so nested recorders must end in reverse order.
    SetMessageHandler(std::move(m_previous));
}

QStringList MessageRecorder::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

QString SourcePath(const QString& relative) {
    return QStringLiteral(DRAVELLO_SOURCE_DIR "/") + relative;
}

QString ProgramPath(const QString& name) {
    return QStringLiteral(DRAVELLO_BIN_DIR "/") + name;
}

QMap<QString, QByteArray> FilesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        // A file that cannot be opened is left out of the map without notice.
        if (file.open(QIODevice::ReadOnly))
            files[QDir(folder).relativeFilePath(file.fileName())] = file.readAll();
    }
    return files;
}

}  // namespace dravello::test
