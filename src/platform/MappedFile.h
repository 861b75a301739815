#pragma once

#include <QString>
#include <cstddef>

namespace dravello {

// A regular file mapped read-only for the object's lifetime (empty when it cannot be mapped,
// or is empty). On Linux its pages are read in at once.
class MappedFile {
  public:
    explicit MappedFile(const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

  private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace dravello
