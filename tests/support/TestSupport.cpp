#include "TestSupport.h"

namespace dravello::test {

MessageRecorder::MessageRecorder() {
    m_previous = SetMessageHandler([this](const QString& text) {
        std::lock_guard lock(m_mutex);
        m_messages << text;
    });
}

MessageRecorder::~MessageRecorder() { SetMessageHandler(std::move(m_previous)); }

QStringList MessageRecorder::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

QString SourcePath(const QString& relative) {
    return QStringLiteral(DRAVELLO_SOURCE_DIR "/") + relative;
}

QString ProgramPath(const QString& name) { return QStringLiteral(DRAVELLO_BIN_DIR "/") + name; }

}  // namespace dravello::test
