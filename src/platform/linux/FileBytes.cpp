/*
 * Loads a whole file when the object is made, either by mapping it or by reading it into a buffer
 * the object owns. The file system decides between the two, and data() and size() look the same
 * either way. The descriptor is closed at the end, as neither a mapping nor a buffer needs it.
 */
#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <new>

namespace dravello {

namespace {

// File systems whose files only a process of this machine can cut short (statfs f_type).
constexpr unsigned long kLocalFileSystems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
    0x2FC12FC1,  // zfs
    0x794C7630,  // overlayfs (a container's root)
};

// A file system that cannot be asked counts as not local, which leads to reading instead of
// mapping.
bool IsLocal(int fd) {
    struct statfs info {};
    return fstatfs(fd, &info) == 0 &&
           std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems),
                     static_cast<unsigned long>(info.f_type)) != std::end(kLocalFileSystems);
}

}  // namespace

FileBytes::FileBytes(const QString& path, bool mapLocal) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    // Folders, devices and empty files leave the object empty; a mapping of length 0 would fail in
    // any case.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (mapLocal && IsLocal(fd)) {
        void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (data != MAP_FAILED) {
            m_data = static_cast<const unsigned char*>(data);
            m_size = size;
            m_mapped = true;
        }
    } else {
        m_read.reset(new (std::nothrow) unsigned char[size]);
        std::size_t done = 0;
        // `n` starts at 1 only to enter the loop; 0 means end of file. An interrupted read leaves
        // `done` as it was and is tried again, while another error drops the buffer and with it
        // the bytes already read.
        for (ssize_t n = 1; m_read && n != 0 && done < size;) {
            n = ::pread(fd, m_read.get() + done, size - done, static_cast<off_t>(done));
            if (n < 0 && errno != EINTR) m_read.reset();
            if (n > 0) done += std::size_t(n);
        }
        m_data = m_read.get();
        // A file cut from 1000 to 600 bytes during the read gives a size of 600.
        m_size = m_read ? done : 0;
    }
    ::close(fd);
}

FileBytes::~FileBytes() {
    // Only a mapping is released by hand; a buffer goes with `m_read`.
    if (m_mapped) munmap(const_cast<unsigned char*>(m_data), m_size);
}

bool FileBytes::MapsEveryFile() {
    return false;
}

}  // namespace dravello
