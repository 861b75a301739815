#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dravello {

// A folder that another, untrusted process can write (an engine's workspace, its profile),
// opened by the client itself and worked in by names relative to it, never following a
// symbolic link: a link planted there, or a folder of it replaced by one, is never read, moved
// or removed through. Files are taken only when they are regular files of one name (no link
// to something else, no FIFO that would block a reader, no folder, no second hard link).
class NoFollowFolder {
  public:
    enum class Status {
        Done,
        Missing,     // nothing of that name
        NotRegular,  // a link, FIFO, socket, folder or hard-linked file of that name
        Failed,      // it could not be read or written
    };

    NoFollowFolder() = default;
    ~NoFollowFolder();
    NoFollowFolder(NoFollowFolder&& other) noexcept;
    NoFollowFolder& operator=(NoFollowFolder&& other) noexcept;
    NoFollowFolder(const NoFollowFolder&) = delete;
    NoFollowFolder& operator=(const NoFollowFolder&) = delete;

    // Opens the folder at `path`; not open when that is a link or no folder. The folders
    // above it must be the client's own.
    static NoFollowFolder open(const QString& path);
    // Removes the file, link or whole folder at `path`, following no link inside it.
    static bool removePath(const QString& path);
    // Copies the file at `source`, a path of the client's own, to the new file `target`;
    // returns 0, or the error (errno), and then `target` is gone.
    static int CopyIn(const QString& source, const QString& target);

    bool isOpen() const { return m_fd >= 0; }
    // The folder `name` in this one; not open when that is a link or no folder.
    NoFollowFolder folder(const QString& name) const;
    // The same, made first (private to the user) where it is missing.
    NoFollowFolder makeFolder(const QString& name) const;
    // The names in it.
    QStringList entries() const;
    // Whether `name` is there as a regular file, and its size.
    Status check(const QString& name, qint64* size = nullptr) const;

    // Copies the regular file `name` to `target`, a path of the client's own, replacing what
    // is there; on failure `target` is gone.
    Status copyOut(const QString& name, const QString& target) const;
    // Moves the regular file `name` to `target` (a copy across file systems), replacing
    // what is there. What is at `name` is gone afterwards. `target` stays as it was when
    // nothing was moved, and is gone when what arrived there was not the file looked at or
    // the copy failed.
    Status moveOut(const QString& name, const QString& target) const;
    // The content of the regular file `name`.
    Status read(const QString& name, QByteArray* content) const;
    // Puts `content` at `name` as a new file of the user's only: written beside it first, then
    // renamed over what is there (a link there is replaced, not followed).
    bool replace(const QString& name, const QByteArray& content) const;

    // The regular file `name` opened for reading and writing, made (with `mode`) where it is
    // missing, for the caller to close; -1 with `status` set when a link or anything but a
    // regular file of one name is there.
    int openForWriting(const QString& name, unsigned mode, Status* status) const;

    // Removes `name`, a folder with all in it; a link is removed, never followed.
    bool remove(const QString& name) const;
    // Removes everything in the folder.
    bool clear() const;

  private:
    explicit NoFollowFolder(int fd) : m_fd(fd) {}
    // The regular file `name`, opened for reading; -1 with `status` set otherwise.
    int openRegular(const QString& name, Status* status) const;
    // The same, opened with `flags` (O_CREAT: made with `mode` where it is missing).
    int openRegular(const QString& name, int flags, unsigned mode, Status* status) const;

    int m_fd = -1;
};

}  // namespace dravello
