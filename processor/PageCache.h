#pragma once

#include <cstddef>
#include <vector>

// The operating system's page cache under a memory-mapped file, as the read-ahead thread uses
// it: which pages are in memory, and asking for the others to be read. Each platform answers
// in a file of its own (PageCachePosix.cpp here).
namespace pageCache
{
// The size of one page; mapped ranges are handled in whole pages.
size_t pageSize();

// Whether every page of [begin, begin + size) is in memory; false when it cannot be told.
// scratch is reused between calls so that a pass does not allocate.
bool allResident (const char* begin, size_t size, std::vector<unsigned char>& scratch);

// Starts reading every missing page of the range at once, without waiting for them.
void willNeed (const char* begin, size_t size);

// Lets the pages of a mapping age as usual, undoing a hint for one sequential read.
void ageNormally (const char* begin, size_t size);
} // namespace pageCache
