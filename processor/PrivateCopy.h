#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

// A copy of a reference file that no other program can reach: a file without a name in the
// user's cache folder, sharing the original's blocks where the file system can (a reflink) and
// holding a full copy elsewhere. What is mapped from it cannot be truncated or rewritten under
// the audio thread, and its blocks go back to the file system when the last mapping goes, even
// if the process dies.
class PrivateCopy
{
public:
    ~PrivateCopy();
    PrivateCopy (const PrivateCopy&) = delete;
    PrivateCopy& operator= (const PrivateCopy&) = delete;

    // A full copy leaves at least this much free on the cache's file system: a reference must
    // never take the room a recording needs.
    static constexpr int64_t defaultSpaceToLeave = (int64_t) 1 << 30;

    // Why no copy was made.
    enum class Problem
    {
        none,
        source,    // the file could not be opened or read
        folder,    // the cache folder could not be made or written
        space,     // too little free space
        cancelled, // stillWanted said false
    };

    // Null when no copy could be made: no cache folder, too little free space, a read error, or
    // stillWanted (asked between chunks) said false; problem then says which.
    static std::unique_ptr<PrivateCopy> make (const juce::File& source, const juce::File& folder,
                                              const std::function<bool()>& stillWanted,
                                              int64_t spaceToLeave = defaultSpaceToLeave, Problem* problem = nullptr);

    // The copy of the file as it is now, shared with every other load of the unchanged file in
    // this process (other instances included) while any of them holds it; else a new one.
    static std::shared_ptr<PrivateCopy> shared (const juce::File& source, const juce::File& folder,
                                                const std::function<bool()>& stillWanted, int64_t spaceToLeave,
                                                Problem& problem);

    // Bytes free for copies on the folder's file system (or on its nearest existing parent's).
    static int64_t freeSpace (const juce::File& folder);

    // "Pelinquart/Reference copies" in $XDG_CACHE_HOME, or in ~/.cache without it.
    static juce::File defaultFolder();

    // A path that opens the copy while this object lives.
    juce::File file() const;
    int descriptor() const noexcept { return fd; }
    bool isReflink() const noexcept { return reflink; }
    int64_t size() const noexcept { return bytes; }

private:
    PrivateCopy (int descriptor, bool isReflink, int64_t size) noexcept
        : fd (descriptor), reflink (isReflink), bytes (size)
    {}

    int fd;
    bool reflink;
    int64_t bytes;
};
