#include "processor/PrivateCopy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
struct Descriptor
{
    explicit Descriptor (int d) noexcept : fd (d) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int release() noexcept { return std::exchange (fd, -1); }

    int fd;
};

// A file in the folder that never has a name; where the file system cannot make one, a unique
// name that is removed at once.
int namelessFile (const juce::File& folder)
{
    const std::string path = folder.getFullPathName().toStdString();
    const int fd = ::open (path.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;

    std::string name = path + "/.reference-XXXXXX";
    const int named = ::mkostemp (name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink (name.c_str());
    return named;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

// Copies up to size bytes, in the kernel where it can. A source that shrinks meanwhile leaves a
// shorter copy: what was there.
bool copyBytes (int from, int to, int64_t size, const std::function<bool()>& stillWanted)
{
    constexpr int64_t chunk = 8 << 20;
    bool inKernel = true;
    std::vector<char> buffer;
    for (int64_t done = 0; done < size;)
    {
        if (! stillWanted())
            return false;
        const auto want = (size_t) std::min (chunk, size - done);
        ssize_t n;
        if (inKernel)
        {
            n = ::copy_file_range (from, nullptr, to, nullptr, want, 0);
            if (n < 0 && done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            {
                inKernel = false; // across file systems, or an old kernel
                continue;
            }
        }
        else
        {
            buffer.resize ((size_t) chunk);
            n = ::read (from, buffer.data(), want);
            if (n > 0 && ! writeAll (to, buffer.data(), (size_t) n))
                return false;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    return true;
}

bool roomFor (int fd, int64_t size, int64_t spaceToLeave)
{
    struct statvfs space
    {};
    if (::fstatvfs (fd, &space) != 0)
        return false;
    const auto available = (long double) space.f_bavail * (long double) space.f_frsize;
    return available >= (long double) size + (long double) spaceToLeave;
}

std::unique_ptr<PrivateCopy> fail (PrivateCopy::Problem* problem, PrivateCopy::Problem why)
{
    if (problem != nullptr)
        *problem = why;
    return nullptr;
}

// A file as it is now: the same file, unchanged since, has the same identity.
struct Identity
{
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0, changed = 0; // ns

    bool operator<(const Identity& o) const
    {
        return std::tie (folder, device, inode, size, modified, changed)
            < std::tie (o.folder, o.device, o.inode, o.size, o.modified, o.changed);
    }
};

bool identify (const juce::File& source, const juce::File& folder, Identity& id)
{
    struct stat info
    {};
    if (::stat (source.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    id = { folder.getFullPathName().toStdString(),
           info.st_dev,
           info.st_ino,
           info.st_size,
           (int64_t) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec,
           (int64_t) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec };
    return true;
}

// The copies in use in this process, and those being made: a load of a file that another load
// is copying waits for that copy instead of making a second one. Never destroyed: streams may
// outlive static destruction.
struct Registry
{
    std::mutex lock;
    std::condition_variable madeOne;
    std::map<Identity, std::weak_ptr<PrivateCopy>> copies;
    std::set<Identity> making;
};

Registry& registry()
{
    static auto* r = new Registry();
    return *r;
}

// The registered copy of the file, or null once this load should make it: then the file is
// marked as being made. Waits meanwhile for another load's copy, as long as this one is wanted.
std::shared_ptr<PrivateCopy> awaitCopy (Registry& r, const Identity& id, const std::function<bool()>& stillWanted,
                                        bool& cancelled)
{
    std::unique_lock<std::mutex> held (r.lock);
    for (;;)
    {
        if (auto existing = r.copies[id].lock())
            return existing;
        if (r.making.insert (id).second)
            return nullptr;
        r.madeOne.wait_for (held, std::chrono::milliseconds (20));
        held.unlock();
        const bool wanted = stillWanted(); // outside the lock: it may take its own
        held.lock();
        if (! wanted)
        {
            cancelled = true;
            return nullptr;
        }
    }
}

// Ends this load's turn at making the file's copy, sharing the copy when it is of the file as
// it was identified; wakes the loads that wait for it.
void finishCopy (Registry& r, const Identity& id, const std::shared_ptr<PrivateCopy>& made, bool share)
{
    {
        const std::lock_guard<std::mutex> held (r.lock);
        r.making.erase (id);
        for (auto i = r.copies.begin(); i != r.copies.end();)
            i = i->second.expired() ? r.copies.erase (i) : std::next (i);
        if (made != nullptr && share)
            r.copies[id] = made;
    }
    r.madeOne.notify_all();
}
} // namespace

PrivateCopy::~PrivateCopy()
{
    ::close (fd);
}

std::unique_ptr<PrivateCopy> PrivateCopy::make (const juce::File& source, const juce::File& folder,
                                                const std::function<bool()>& stillWanted, int64_t spaceToLeave,
                                                Problem* problem)
{
    Descriptor from (::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
    struct stat info
    {};
    if (from.fd < 0 || ::fstat (from.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return fail (problem, Problem::source);
    if (folder.getFullPathName().isEmpty() || folder.createDirectory().failed())
        return fail (problem, Problem::folder);

    Descriptor to (namelessFile (folder));
    if (to.fd < 0)
        return fail (problem, errno == ENOSPC || errno == EDQUOT ? Problem::space : Problem::folder);

    // A reflink shares the original's blocks until either side changes: instant, and no space.
    if (::ioctl (to.fd, FICLONE, from.fd) == 0)
        return std::unique_ptr<PrivateCopy> (new PrivateCopy (to.release(), true, (int64_t) info.st_size));

    const auto size = (int64_t) info.st_size;
    if (! roomFor (to.fd, size, spaceToLeave))
        return fail (problem, Problem::space);
    // The blocks are taken now, so a disk that fills up later cannot fail the copy's write-back.
    if (::fallocate (to.fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP)
        return fail (problem, Problem::space);
    if (! copyBytes (from.fd, to.fd, size, stillWanted))
        return fail (problem,
                     ! stillWanted() ? Problem::cancelled : (errno == ENOSPC ? Problem::space : Problem::source));

    struct stat copied
    {};
    if (::fstat (to.fd, &copied) != 0)
        return fail (problem, Problem::folder);
    // A shorter copy gives back the blocks taken for what never came.
    if (copied.st_size < size && ::ftruncate (to.fd, copied.st_size) != 0)
        return fail (problem, Problem::folder);
    return std::unique_ptr<PrivateCopy> (new PrivateCopy (to.release(), false, (int64_t) copied.st_size));
}

std::shared_ptr<PrivateCopy> PrivateCopy::shared (const juce::File& source, const juce::File& folder,
                                                  const std::function<bool()>& stillWanted, int64_t spaceToLeave,
                                                  Problem& problem)
{
    problem = Problem::none;
    Identity before;
    if (! identify (source, folder, before))
    {
        problem = Problem::source;
        return nullptr;
    }
    auto& r = registry();
    bool cancelled = false;
    if (auto existing = awaitCopy (r, before, stillWanted, cancelled))
        return existing;
    if (cancelled)
    {
        problem = Problem::cancelled;
        return nullptr;
    }

    std::shared_ptr<PrivateCopy> made = make (source, folder, stillWanted, spaceToLeave, &problem);
    Identity after;
    // A file that changed while it was copied is shared by nobody: the next load copies it anew.
    const bool unchanged =
        made != nullptr && identify (source, folder, after) && ! (before < after) && ! (after < before);
    finishCopy (r, before, made, unchanged);
    return made;
}

int64_t PrivateCopy::freeSpace (const juce::File& folder)
{
    auto existing = folder;
    while (! existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    struct statvfs space
    {};
    if (::statvfs (existing.getFullPathName().toRawUTF8(), &space) != 0)
        return 0;
    return (int64_t) space.f_bavail * (int64_t) space.f_frsize;
}

juce::File PrivateCopy::defaultFolder()
{
    const char* cache = std::getenv ("XDG_CACHE_HOME");
    const auto base = cache != nullptr && juce::File::isAbsolutePath (cache)
        ? juce::File (cache)
        : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return base.getChildFile ("Pelinquart").getChildFile ("Reference copies");
}

juce::File PrivateCopy::file() const
{
    return juce::File ("/proc/self/fd/" + juce::String (fd));
}
