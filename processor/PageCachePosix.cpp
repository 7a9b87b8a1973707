#include "processor/PageCache.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

size_t pageCache::pageSize()
{
    static const auto size = (size_t)::sysconf (_SC_PAGESIZE);
    return size;
}

bool pageCache::allResident (const char* begin, size_t size, std::vector<unsigned char>& scratch)
{
    scratch.resize ((size + pageSize() - 1) / pageSize());
    if (::mincore (const_cast<char*> (begin), size, scratch.data()) != 0)
        return false;
    return std::all_of (scratch.begin(), scratch.end(), [] (unsigned char page) { return (page & 1u) != 0; });
}

void pageCache::willNeed (const char* begin, size_t size)
{
    ::madvise (const_cast<char*> (begin), size, MADV_WILLNEED);
}

void pageCache::ageNormally (const char* begin, size_t size)
{
    ::madvise (const_cast<char*> (begin), size, MADV_NORMAL);
}
