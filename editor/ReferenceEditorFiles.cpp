#include "editor/ReferenceEditor.h"

// Reference files and presets from the window.

bool ReferenceEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    // Drops are not taken yet: the host shows no drop cursor over the window.
    return false;
}

void ReferenceEditor::filesDropped (const juce::StringArray&, int, int)
{
}
