#include "refused_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// 0: nothing is refused.
std::atomic<size_t> smallest_refused{0};
std::atomic<size_t> refused_count{0};
}  // namespace

refused_allocations::refused_allocations(size_t smallest_refused_bytes)
{
    refused_count.store(0);
    smallest_refused.store(smallest_refused_bytes);
}

refused_allocations::~refused_allocations()
{
    smallest_refused.store(0);
}

size_t refused_allocation_count()
{
    return refused_count.load();
}

// The array, nothrow and sized forms of the library all come through here.
void* operator new(size_t size)
{
    const size_t limit = smallest_refused.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit) {
        refused_count.fetch_add(1);
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}
