#pragma once

#include "processor/PrivateCopy.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

// What the private copies of references leave on disk and in the address space.
namespace copyTesting
{
// Files and folders inside the folder, hidden ones too.
inline int entriesIn (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

// Mappings of this process whose file lies inside the folder.
inline int mappingsUnder (const juce::File& folder)
{
    std::ifstream maps ("/proc/self/maps");
    const auto prefix = folder.getFullPathName().toStdString() + "/";
    int count = 0;
    for (std::string line; std::getline (maps, line);)
        count += line.find (prefix) != std::string::npos ? 1 : 0;
    return count;
}

// Distinct files inside the folder that this process maps: mappings of one copy share its inode.
inline int copiesMappedUnder (const juce::File& folder)
{
    std::ifstream maps ("/proc/self/maps");
    const auto prefix = folder.getFullPathName().toStdString() + "/";
    std::set<std::string> inodes;
    for (std::string line; std::getline (maps, line);)
    {
        if (line.find (prefix) == std::string::npos)
            continue;
        std::istringstream fields (line);
        std::string range, perms, offset, device, inode;
        fields >> range >> perms >> offset >> device >> inode;
        inodes.insert (device + " " + inode);
    }
    return (int) inodes.size();
}

// Descriptors of this process open on files inside the folder.
inline int descriptorsUnder (const juce::File& folder)
{
    const auto prefix = folder.getFullPathName() + "/";
    int count = 0;
    for (const auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        count += fd.getLinkedTarget().getFullPathName().startsWith (prefix) ? 1 : 0;
    return count;
}

// Sets an environment variable for the object's lifetime (before any processor exists).
class ScopedVariable
{
public:
    ScopedVariable (const char* variable, const juce::String& value) : name (variable)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedVariable()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace copyTesting
