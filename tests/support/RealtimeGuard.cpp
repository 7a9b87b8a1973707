/*
 * Counts the allocations, frees, mutex locks and sleeps that a thread makes while a RealtimeGuard
 * lives on it. With PELINQUART_COUNT_ALLOCATIONS set, the program's own definitions of the C
 * allocation, locking and sleep functions and of operator new and delete stand in front of the
 * library's, add to a counter if the thread is being watched, and pass the call on. The flags and
 * counters are thread-local, so other threads are neither counted nor disturbed, and a guard must
 * be created, read and destroyed on the same thread.
 */
#include "support/RealtimeGuard.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <time.h>

namespace
{
thread_local bool watching = false;
thread_local RealtimeCounts current;
} // namespace

RealtimeGuard::RealtimeGuard() noexcept
{
    // Use one guard at a time per thread: a second one would zero the counts here, and its
    // destructor would end the watching for both.
    current = {};
    watching = true;
}

RealtimeGuard::~RealtimeGuard() noexcept
{
    watching = false;
}

RealtimeCounts RealtimeGuard::counts() const noexcept
{
    return current;
}

#if PELINQUART_COUNT_ALLOCATIONS

bool RealtimeGuard::available() noexcept
{
    return true;
}

namespace
{
thread_local bool inside = false; // keeps the bookkeeping itself out of the counts

// Active only for an outermost call on a watched thread. In "if (Reentry r; r.active)" it lives
// until the end of that if statement, so whatever the bookkeeping calls goes uncounted, while the
// real function runs after it has ended.
struct Reentry
{
    bool active;
    Reentry() noexcept : active (watching && ! inside)
    {
        if (active)
            inside = true;
    }
    ~Reentry()
    {
        if (active)
            inside = false;
    }
};

// Tells a mutex stored inside the C++ runtime library from others by asking which loaded file
// holds its address. A mutex on the heap or stack belongs to no file, so it counts as an ordinary
// lock.
bool isRuntimeMutex (const void* mutex) noexcept
{
    Dl_info info {};
    return dladdr (mutex, &info) != 0 && info.dli_fname != nullptr
        && std::strstr (info.dli_fname, "libstdc++") != nullptr;
}
} // namespace

using LockFunction = int (*) (pthread_mutex_t*);
using SleepFunction = int (*) (const struct timespec*, struct timespec*);

// Looked up on first use: static constructors elsewhere may lock before this file's run,
// and a constant-initialised atomic needs no constructor of its own.
namespace
{
template <typename Function> Function resolved (std::atomic<Function>& cache, const char* name)
{
    auto f = cache.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        // RTLD_NEXT skips the definitions here and finds the library's; a plain lookup could
        // return our own function and recurse forever. Two threads may both get this far, but they
        // store the same pointer.
        f = (Function) dlsym (RTLD_NEXT, name);
        cache.store (f, std::memory_order_release);
    }
    return f;
}

std::atomic<LockFunction> realLock { nullptr }, realTryLock { nullptr };
std::atomic<SleepFunction> realSleep { nullptr };
} // namespace

extern "C"
{
    // glibc's own entry points need no dlsym, which may itself allocate and so call back into
    // malloc before a pointer is known.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t n)
    {
        if (Reentry r; r.active)
            ++current.allocations;
        return __libc_malloc (n);
    }

    void* calloc (size_t count, size_t n)
    {
        if (Reentry r; r.active)
            ++current.allocations;
        return __libc_calloc (count, n);
    }

    void* realloc (void* p, size_t n)
    {
        if (Reentry r; r.active)
            ++current.allocations;
        return __libc_realloc (p, n);
    }

    // FFTW, for one, takes its aligned buffers from here.
    void* memalign (size_t alignment, size_t n)
    {
        if (Reentry r; r.active)
            ++current.allocations;
        return __libc_memalign (alignment, n);
    }

    void* aligned_alloc (size_t alignment, size_t n)
    {
        if (Reentry r; r.active)
            ++current.allocations;
        return __libc_memalign (alignment, n);
    }

    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        if (Reentry r; r.active)
            ++current.allocations;
        *out = __libc_memalign (alignment, n);
        // Failure is reported through the return value; a null pointer for a request of zero bytes
        // still counts as success.
        return *out != nullptr || n == 0 ? 0 : 12;
    }

    void free (void* p)
    {
        // Freeing null does nothing, so it is not counted.
        if (p != nullptr)
            if (Reentry r; r.active)
                ++current.frees;
        __libc_free (p);
    }

    static void countLock (const void* mutex)
    {
        if (Reentry r; r.active)
            ++(isRuntimeMutex (mutex) ? current.runtimeLocks : current.locks);
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        countLock (m);
        return resolved (realLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // Counted as an attempt, whether or not the lock is then obtained.
        countLock (m);
        return resolved (realTryLock, "pthread_mutex_trylock") (m);
    }

    int nanosleep (const struct timespec* t, struct timespec* rest)
    {
        if (Reentry r; r.active)
            ++current.sleeps;
        return resolved (realSleep, "nanosleep") (t, rest);
    }
}

static void* allocateOrThrow (size_t n)
{
    // operator new must return a non-null pointer even for zero bytes, hence at least 1. Going
    // through the malloc above counts the allocation once, there.
    if (void* p = malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* operator new (size_t n)
{
    return allocateOrThrow (n);
}
void* operator new[] (size_t n)
{
    return allocateOrThrow (n);
}
void* operator new (size_t n, const std::nothrow_t&) noexcept
{
    return malloc (n == 0 ? 1 : n);
}
void* operator new[] (size_t n, const std::nothrow_t&) noexcept
{
    return malloc (n == 0 ? 1 : n);
}
void operator delete (void* p) noexcept
{
    free (p);
}
void operator delete[] (void* p) noexcept
{
    free (p);
}
// free needs no size, so the sized forms drop it; the count is made in free.
void operator delete (void* p, size_t) noexcept
{
    free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    free (p);
}

#else

// In this build nothing adds to the counters, so zero counts prove nothing unless available() is
// true.
bool RealtimeGuard::available() noexcept
{
    return false;
}

#endif
