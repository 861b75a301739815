#include "batch/TempWorkspace.h"

#include <QDir>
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

  private:
    std::mutex m_mutex;
    QString m_path;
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

}  // namespace dravello
