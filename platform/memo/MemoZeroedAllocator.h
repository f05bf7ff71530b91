#pragma once

#include <cstdlib>
#include <new>
#include <utility>

// An allocator for vectors of plain numbers whose new elements are zero: it takes
// memory zeroed by the system and does not write the zeros again, so that a vector
// of a hundred million zeros costs nothing until it is written (large blocks come
// straight from the system as pages that are only made resident when touched).
//
// Elements given no value are left as the storage holds them: a vector that shrank
// must not grow again without a value, or it would see its old elements. Give such
// a vector a fresh storage (move a new vector into it) before it grows anew.
template <typename T> struct MemoZeroedAllocator {
    using value_type = T;

    MemoZeroedAllocator() = default;
    template <typename U> explicit MemoZeroedAllocator(const MemoZeroedAllocator<U> &) {}

    T *allocate(std::size_t count) {
        void *storage = std::calloc(count, sizeof(T));
        if (storage == nullptr)
            throw std::bad_alloc();
        return static_cast<T *>(storage);
    }
    void deallocate(T *storage, std::size_t) { std::free(storage); }

    template <typename U> void construct(U *) noexcept {}
    template <typename U, typename... Args> void construct(U *at, Args &&...args) {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }

    bool operator==(const MemoZeroedAllocator &) const = default;
};
