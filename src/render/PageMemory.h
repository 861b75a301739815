#pragma once

#include <QImage>
#include <cstddef>
#include <memory>

namespace dravello {

// Memory kept from one page to the next: a page's pixels are megabytes, and fresh memory for
// every page costs a page fault per 4 KiB (and, when it is given back, a flush of every
// processor's address cache). What a huge page needed (above kKeptBytes) is given back when
// the page is done.
class KeptBuffer {
  public:
    static constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

    // `size` bytes, uninitialised; null when they cannot be had.
    unsigned char* Get(std::size_t size);
    void Done();

  private:
    std::unique_ptr<unsigned char[]> m_data;
    std::size_t m_capacity = 0;
};

// What a page leaves for the next one: the rendered pixels, the rows of a page PNG's image
// data as PNG lays them out, and the page image, whose memory the next page of the same size
// reuses.
struct PageMemory {
    KeptBuffer pixels;
    KeptBuffer rows;
    QImage page;
};

// A page memory lent for the scope, from those not in use (one for each page that was worked
// on at the same moment as others). Shared by the threads rather than kept per thread: a
// thread_local object with a destructor is unsafe in a MinGW DLL (its storage can be freed
// before the destructor runs at thread exit), and Qt's thread storage would make Qt adopt
// every render thread.
class PageMemoryLoan {
  public:
    PageMemoryLoan();
    ~PageMemoryLoan();
    PageMemoryLoan(const PageMemoryLoan&) = delete;
    PageMemoryLoan& operator=(const PageMemoryLoan&) = delete;

    // The opaque image of `width` x `height` to read a page into: the last page's memory
    // when it has the same size and nobody holds it any more. It is written only while the
    // loan alone holds it (a write to an image shared with another QImage would first copy
    // all of it), and handed out once written.
    QImage& image(int width, int height);
    // `size` bytes for a page PNG's rows, uninitialised; null when they cannot be had.
    unsigned char* rows(std::size_t size) { return memory().rows.Get(size); }
    // `size` bytes for the rendered pixels, uninitialised; null when they cannot be had.
    unsigned char* pixels(std::size_t size) { return memory().pixels.Get(size); }

  private:
    PageMemory& memory();

    std::unique_ptr<PageMemory> m_memory;
};

// Frees the memory that pages keep for the next pages, once a run is over.
void ReleaseKeptPageMemory();

}  // namespace dravello
