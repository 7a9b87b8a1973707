/*
 * Leaves its whole painting to the painter callback and draws nothing while none is set.
 */
#include "look/ApprovedKeyLayer.h"

ApprovedKeyLayer::ApprovedKeyLayer() : juce::Component ("Approved control artwork")
{
    setInterceptsMouseClicks (false, false);
}

ApprovedKeyLayer::~ApprovedKeyLayer() = default;

void ApprovedKeyLayer::paint (juce::Graphics& g)
{
    if (painter)
        painter (g);
}
