#pragma once

#include <QString>
#include <cstddef>
#include <memory>

namespace dravello {

// The bytes of a file, whole, for the object's lifetime (none when it cannot be read). A file
// on a local file system is mapped; one anywhere else (NFS, CephFS, SMB, FUSE, ...) is read
// into memory: a mapped file that is cut short there while it is read raises SIGBUS, where a
// read only ends early. `mapLocal` false reads a local file too. Windows maps every file: a
// mapped file cut short there fails the read with an error of its own, and is not cut while it
// is mapped.
class FileBytes {
  public:
    explicit FileBytes(const QString& path, bool mapLocal = true);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool mapped() const { return m_mapped; }
    // Whether this system maps every file, whatever `mapLocal` says.
    static bool MapsEveryFile();

  private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
    std::unique_ptr<unsigned char[]> m_read;
};

}  // namespace dravello
