#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace dravello {

// A small file whose exclusive lock one process holds for the object's lifetime, and whose
// content names the holder for the others; the lock never keeps them from reading it.
class LockFile {
  public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    enum class Taken { Yes, Held, Failed };
    // Opens (or makes) the file at `path` and takes its lock without waiting: Held when
    // another process holds it, with `holder` set to the file's content.
    Taken take(const QString& path, QByteArray* holder);
    // Replaces the content with `name` (best effort: a name not written only makes another
    // process's message vaguer).
    void name(const QByteArray& name);

  private:
    qintptr m_handle = -1;  // a file descriptor on Linux, a file handle on Windows
};

}  // namespace dravello
