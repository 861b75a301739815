/*
 * Keeps page buffers from one page to the next in a pool behind a mutex. A loan takes a memory out
 * of the pool, or makes one at first use if the pool was empty, and its destructor trims oversized
 * buffers and puts the memory back.
 */
#include "render/PageMemory.h"

#include <mutex>
#include <new>
#include <vector>

namespace dravello {

namespace {

// The page memories not in use. Never destroyed, so that nothing of it runs while the
// process ends.
struct PageMemoryPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<PageMemory>> free;
};

PageMemoryPool& ThePageMemoryPool() {
    static PageMemoryPool* const pool = new PageMemoryPool;
    return *pool;
}

}  // namespace

// A request no larger than the capacity gets the buffer already there. A failed allocation leaves
// a capacity of 0, so the next call tries again.
unsigned char* KeptBuffer::Get(std::size_t size) {
    if (size > m_capacity) {
        m_data.reset();  // the smaller buffer goes first: never both at once
        m_data.reset(new (std::nothrow) unsigned char[size]);
        m_capacity = m_data ? size : 0;
    }
    return m_data.get();
}

void KeptBuffer::Done() {
    if (m_capacity > kKeptBytes) {
        m_data.reset();
        m_capacity = 0;
    }
}

PageMemoryLoan::PageMemoryLoan() {
    PageMemoryPool& pool = ThePageMemoryPool();
    std::lock_guard lock(pool.mutex);
    if (pool.free.empty()) return;
    m_memory = std::move(pool.free.back());
    pool.free.pop_back();
}

PageMemoryLoan::~PageMemoryLoan() {
    if (!m_memory) return;
    m_memory->pixels.Done();
    m_memory->rows.Done();
    if (m_memory->page.sizeInBytes() > qsizetype(KeptBuffer::kKeptBytes)) m_memory->page = QImage();
    PageMemoryPool& pool = ThePageMemoryPool();
    std::lock_guard lock(pool.mutex);
    pool.free.push_back(std::move(m_memory));
}

QImage& PageMemoryLoan::image(int width, int height) {
    QImage& page = memory().page;
    // An image that another QImage still shares is replaced, not overwritten, so the other holder
    // keeps its pixels.
    if (page.width() != width || page.height() != height || !page.isDetached())
        page = QImage(width, height, QImage::Format_RGB32);
    return page;
}

PageMemory& PageMemoryLoan::memory() {
    if (!m_memory) m_memory = std::make_unique<PageMemory>();
    return *m_memory;
}

void ReleaseKeptPageMemory() {
    // The memories are swapped out under the lock but freed after it is released, so other threads
    // do not wait for the freeing.
    std::vector<std::unique_ptr<PageMemory>> kept;
    {
        PageMemoryPool& pool = ThePageMemoryPool();
        std::lock_guard lock(pool.mutex);
        kept.swap(pool.free);
    }
}

}  // namespace dravello
