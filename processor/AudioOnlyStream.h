#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// A file as the framework's audio readers should see it: in a WAV file every chunk but the
// format, the data and the RF64 sizes reads as "JUNK", which the reader skips by its length.
// The reader parses labels, notes and other metadata that this product never uses, and some of
// it unbounded: a label chunk of length 0 makes it read the rest of the file as text. Other
// files read as they are.
class AudioOnlyStream : public juce::FileInputStream
{
public:
    explicit AudioOnlyStream (const juce::File& source);

    int read (void* destBuffer, int maxBytesToRead) override;

    // Chunks hidden from the readers.
    size_t hiddenChunks() const noexcept { return hidden.size(); }

private:
    void findHiddenChunks();

    std::vector<int64_t> hidden; // file offsets of the hidden chunks' names, ascending
};
