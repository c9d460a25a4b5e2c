// The heap service every module allocates through. It is plain nothrow `new`,
// with one addition: a test can make the n-th allocation from now fail
// (kdx_host_fail_allocation), so that each out-of-memory path of the modules
// can be driven on purpose and checked to end cleanly.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "kdx/win32_types.h"

namespace kdx::heap {

// Counts one allocation and answers whether it is the one to refuse.
KDX_PLATFORM_API bool RefuseNext() noexcept;

// A new object, or null when memory is short (or the allocation was refused).
// Members without an initialiser are value-initialised (zero).
template <class T, class... Args>
T* New(Args&&... args) noexcept {
    if (RefuseNext()) {
        return nullptr;
    }
    return new (std::nothrow) T{std::forward<Args>(args)...};
}

// count elements left uninitialised (for buffers filled at once), or null.
template <class T>
std::unique_ptr<T[]> NewArray(size_t count) noexcept {
    if (RefuseNext()) {
        return nullptr;
    }
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// count zero-filled elements, or null.
template <class T>
std::unique_ptr<T[]> NewZeroedArray(size_t count) noexcept {
    if (RefuseNext()) {
        return nullptr;
    }
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

}  // namespace kdx::heap
