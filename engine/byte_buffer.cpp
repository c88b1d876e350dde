/*
 * Implements TByteBuffer's memory handling and the large-array allocator. On Linux, requests of
 * LargeSize or more become anonymous mappings that are aligned to LargeSize and rounded up to a
 * whole multiple of it. Smaller requests use malloc and realloc. mapped_ records where a buffer's
 * memory came from, so that Release and reserve answer with munmap or mremap, or with free or
 * realloc, to match. AllocateLarge and FreeLarge make the same choice from the byte count alone,
 * so both must be given the same count.
 */
#include "byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#define TRIMORA_MAPPED_BUFFERS 1
#endif

namespace trimora {

namespace {
#if TRIMORA_MAPPED_BUFFERS
// Alignment and rounding both use LargeSize, 2 MiB, as the huge-page size.
constexpr std::size_t HugePage = TByteBuffer::LargeSize;

// Rounds up to a whole number of huge pages: 3 MiB becomes 4 MiB, and 4 MiB stays 4 MiB.
std::size_t RoundToHugePage(std::size_t count) { return (count + HugePage - 1) / HugePage * HugePage; }

// Anonymous memory of count bytes (a multiple of the huge page) starting on
// a huge-page boundary, so that every part of it can be a huge page. The
// kernel hands it out zeroed and only as it is first touched.
std::uint8_t* MapPages(std::size_t count) {
    // One extra huge page is mapped so that an aligned start with count bytes after it always
    // fits; the slack before and after it is unmapped below.
    const std::size_t span = count + HugePage;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<std::uint8_t*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    // With a 0x200000 page, a base at 0x1FF000 moves up 0x1000 to 0x200000; for an already aligned
    // base the outer % makes the move 0 instead of a whole page.
    std::uint8_t* aligned = base + (HugePage - address % HugePage) % HugePage;
    if (aligned != base) ::munmap(base, static_cast<std::size_t>(aligned - base));
    const std::size_t tail = static_cast<std::size_t>(base + span - (aligned + count));
    if (tail != 0) ::munmap(aligned + count, tail);
#ifdef MADV_HUGEPAGE
    // Where the system gives huge pages only on request; refused quietly elsewhere.
    (void)::madvise(aligned, count, MADV_HUGEPAGE);
#endif
    return aligned;
}
#endif
}  // namespace

TByteBuffer::TByteBuffer(TByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& other) noexcept {
    if (this != &other) {
        // The buffer's own memory is freed before it takes other's, or that memory would be lost.
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void TByteBuffer::Release() noexcept {
#if TRIMORA_MAPPED_BUFFERS
    if (mapped_) {
        ::munmap(data_, capacity_);
    } else
#endif
    {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
}

void TByteBuffer::reserve(std::size_t count) {
    if (count <= capacity_) return;
    // Growing by half at least keeps appending linear.
    const std::size_t wanted = std::max(count, capacity_ + capacity_ / 2);
#if TRIMORA_MAPPED_BUFFERS
    // Once the buffer has moved into a mapping it never returns to the heap, since reserve only
    // grows it.
    if (wanted >= LargeSize) {
        const std::size_t bytes = RoundToHugePage(wanted);
        std::uint8_t* fresh = nullptr;
        if (mapped_) {
            // The kernel moves the pages themselves: nothing is copied.
            void* moved = ::mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
            if (moved == MAP_FAILED) throw std::bad_alloc();
            fresh = static_cast<std::uint8_t*>(moved);
#ifdef MADV_HUGEPAGE
            (void)::madvise(fresh, bytes, MADV_HUGEPAGE);
#endif
        } else {
            fresh = MapPages(bytes);
            // Only the size_ bytes in use are copied; the rest of the old capacity holds nothing
            // the buffer promises.
            if (size_ != 0) std::memcpy(fresh, data_, size_);
            std::free(data_);
        }
        data_ = fresh;
        // capacity_ is the rounded size, which is what munmap and mremap must be given later.
        capacity_ = bytes;
        mapped_ = true;
        return;
    }
#endif
    // With a null data_, realloc allocates afresh; when it fails, the old block is still owned by
    // data_, which is left unchanged.
    void* fresh = std::realloc(data_, wanted);
    if (fresh == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(fresh);
    capacity_ = wanted;
}

void* AllocateLarge(std::size_t bytes) {
#if TRIMORA_MAPPED_BUFFERS
    if (bytes >= TByteBuffer::LargeSize) return MapPages(RoundToHugePage(bytes));
#endif
    // malloc(0) may return null, so asking for 1 byte means a null result can only be a failure.
    void* memory = std::malloc(bytes != 0 ? bytes : 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
#if TRIMORA_MAPPED_BUFFERS
    if (bytes >= TByteBuffer::LargeSize) {
        ::munmap(memory, RoundToHugePage(bytes));
        return;
    }
#endif
    std::free(memory);
}

void TByteBuffer::assign(const std::uint8_t* bytes, std::size_t count) {
    // size_ is set to 0 first, so that growing from the heap into a mapping copies nothing the
    // memcpy below would overwrite.
    size_ = 0;
    resize_uninitialized(count);
    if (count != 0) std::memcpy(data_, bytes, count);
}

}  // namespace trimora
