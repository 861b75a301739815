#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>
#include <ostream>

#include "run/MessageChannel.h"

// Readable Qt strings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << "{ ";
    for (const QString& text : texts) *out << '"' << text.toStdString() << "\" ";
    *out << '}';
}

namespace dravello::test {

// Records every message raised through the message channel while it lives.
class MessageRecorder {
  public:
    MessageRecorder();
    ~MessageRecorder();
    QStringList messages() const;

  private:
    mutable std::mutex m_mutex;
    QStringList m_messages;
    MessageHandler m_previous;
};

// Path of a file of the source tree, e.g. SourcePath("examples").
QString SourcePath(const QString& relative);
// Path of a built program, e.g. ProgramPath("dravello-cli").
QString ProgramPath(const QString& name);

// Every file under `folder`, by path relative to it, with its bytes.
QMap<QString, QByteArray> FilesUnder(const QString& folder);

}  // namespace dravello::test
