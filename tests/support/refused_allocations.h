// Running out of memory on purpose: while a refused_allocations guard lives,
// every operator new of at least the given size, on any thread of the test
// program, throws std::bad_alloc as it would on a machine out of memory.
//
// Linked into a test program, this file replaces the global operator new
// (same malloc as the library's, so the library's operator delete still
// pairs with it). One guard at a time.
#pragma once

#include <cstddef>

struct refused_allocations {
    explicit refused_allocations(size_t smallest_refused_bytes);
    refused_allocations(const refused_allocations&) = delete;
    refused_allocations& operator=(const refused_allocations&) = delete;
    ~refused_allocations();
};

// How many allocations were refused since the last guard began.
size_t refused_allocation_count();
