#include "CopyTesting.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
// Stands for a load that is still wanted. A callback that returns false makes the copy give up.
const auto always = [] { return true; };

using fixtures::randomBytes;

// A megabyte of random bytes named as a take, and a cache folder beside it.
struct Take
{
    explicit Take (int seed) : bytes (randomBytes (1 << 20, seed))
    {
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    fixtures::TempFolder temp;
    const juce::File file = temp.file ("take.wav"), cache = temp.file ("cache");
    const juce::MemoryBlock bytes;
};

// The read's result is not checked here: a failed read gives bytes that differ from the expected
// ones, and the comparison fails.
juce::MemoryBlock contentOf (const PrivateCopy& copy)
{
    juce::MemoryBlock bytes;
    copy.file().loadFileAsData (bytes);
    return bytes;
}

TEST (PrivateCopy, HoldsWhatTheFileHeldWhateverHappensToItLater)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("take.wav");
    const auto original = randomBytes (3 << 20, 1); // not a whole number of copy chunks or pages
    ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));

    auto copy = PrivateCopy::make (file, temp.file ("cache"), always);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->size(), (int64_t) original.getSize());
    EXPECT_EQ (contentOf (*copy), original);
    EXPECT_EQ (copyTesting::entriesIn (temp.file ("cache")), 0); // it has no name

    // Cut short, then rewritten in place.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 10), 0);
    EXPECT_EQ (contentOf (*copy), original);
    const auto other = randomBytes (1 << 20, 2);
    // Opening with O_TRUNC rewrites the same inode. A copy that still shared the file's data would
    // show the new bytes.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::write (fd, other.getData(), other.getSize()), (ssize_t) other.getSize());
    ::close (fd);
    EXPECT_EQ (contentOf (*copy), original);
}

TEST (PrivateCopy, MakesNoneWhenTheDiskWouldKeepTooLittleOrTheLoadIsOver)
{
    const Take take (3);

    EXPECT_EQ (PrivateCopy::make (take.file, take.cache, always, (int64_t) 1 << 62), nullptr);
    EXPECT_EQ (PrivateCopy::make (take.file, take.cache, [] { return false; }), nullptr);
    EXPECT_EQ (PrivateCopy::make (take.temp.file ("missing.wav"), take.cache, always), nullptr);
    EXPECT_EQ (PrivateCopy::make (take.temp.path(), take.cache, always), nullptr); // a folder
    EXPECT_EQ (copyTesting::entriesIn (take.cache), 0);
}

TEST (PrivateCopy, ALoadOfAFileBeingCopiedWaitsForThatCopy)
{
    const Take take (4);

    // The first load stops inside its copy until the second has asked to go on a few times;
    // the copies open in the cache folder at that moment tell whether the second made its own.
    std::atomic<int> secondAsked { 0 };
    std::atomic<bool> secondDone { false };
    int openWhileFirstCopies = -1;
    const auto firstWanted = [&] {
        for (int i = 0; i < 1000 && secondAsked < 3 && ! secondDone; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        if (openWhileFirstCopies < 0)
            openWhileFirstCopies = copyTesting::descriptorsUnder (take.cache);
        return true;
    };
    const auto secondWanted = [&] { return ++secondAsked > 0; };

    std::shared_ptr<PrivateCopy> first, second;
    PrivateCopy::Problem firstProblem {}, secondProblem {};
    std::thread a ([&] { first = PrivateCopy::shared (take.file, take.cache, firstWanted, 0, firstProblem); });
    while (copyTesting::descriptorsUnder (take.cache) == 0)
        std::this_thread::yield();
    std::thread b ([&] {
        second = PrivateCopy::shared (take.file, take.cache, secondWanted, 0, secondProblem);
        secondDone = true;
    });
    a.join();
    b.join();

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (contentOf (*second), take.bytes);
    if (first->isReflink())
        return; // made at once, so there is no copy in progress to wait for
    EXPECT_EQ (openWhileFirstCopies, 1);

    // A waiting load that is no longer wanted gives up without a copy.
    first.reset();
    second.reset();
    std::atomic<bool> release { false };
    std::thread c ([&] {
        first = PrivateCopy::shared (
            take.file, take.cache,
            [&] {
                while (! release)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                return true;
            },
            0, firstProblem);
    });
    while (copyTesting::descriptorsUnder (take.cache) == 0)
        std::this_thread::yield();
    second = PrivateCopy::shared (
        take.file, take.cache, [] { return false; }, 0, secondProblem);
    release = true;
    c.join();
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (secondProblem, PrivateCopy::Problem::cancelled);
    EXPECT_NE (first, nullptr);
}

TEST (PrivateCopy, LivesInTheUsersCacheFolder)
{
    // HOME stays set for both cases, as the second falls back on it. Just paths are compared, so
    // the folders need not exist.
    const copyTesting::ScopedVariable home ("HOME", "/home/someone");
    {
        const copyTesting::ScopedVariable cache ("XDG_CACHE_HOME", "/var/cache/someone");
        EXPECT_EQ (PrivateCopy::defaultFolder(), juce::File ("/var/cache/someone/Pelinquart/Reference copies"));
    }
    const copyTesting::ScopedVariable relative ("XDG_CACHE_HOME", "cache"); // not absolute: ignored
    EXPECT_EQ (PrivateCopy::defaultFolder(), juce::File ("/home/someone/.cache/Pelinquart/Reference copies"));
}
} // namespace
