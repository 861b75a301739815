#include "batch/TempWorkspace.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "platform/ProcessFolders.h"

namespace dravello {

namespace {

// Owns the folder; its destructor removes it when the process exits normally.
class WorkspaceHolder {
  public:
    ~WorkspaceHolder() { remove(); }

    QString path() {
        std::lock_guard lock(m_mutex);
        if (m_closed) return QString();
        // Named after this process: a later run removes it, with its page PNGs and PDFs, once
        // this process has ended without removing it (killed outright).
        if (m_path.isEmpty() || !QDir(m_path).exists())
            m_path = ProcessFolders::Make(ProcessFolders::Root(QStringLiteral("dravello-run")));
        return m_path;
    }

    void remove() {
        std::lock_guard lock(m_mutex);
        if (!m_path.isEmpty()) ProcessFolders::Remove(m_path);
        m_path.clear();
    }

    bool removeForGood() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        if (!m_path.isEmpty()) {
            ProcessFolders::Remove(m_path);
            if (QFileInfo::exists(m_path)) return false;
        }
        m_path.clear();
        return true;
    }

  private:
    std::mutex m_mutex;
    QString m_path;
    bool m_closed = false;  // no folder is made any more
};

WorkspaceHolder& Holder() {
    static WorkspaceHolder holder;
    return holder;
}

}  // namespace

QString TempWorkspace::path() {
    return Holder().path();
}

QString TempWorkspace::tempPdfPath() {
    const QString folder = path();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/temp.pdf");
}

QString TempWorkspace::tempPdfPath(int index) {
    const QString folder = path();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/temp-%1.pdf").arg(index);
}

void TempWorkspace::remove() {
    Holder().remove();
}

bool TempWorkspace::removeForGood() {
    return Holder().removeForGood();
}

}  // namespace dravello
