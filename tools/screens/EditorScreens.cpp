#include "Screens.h"

#include "editor/ReferenceEditor.h"
#include "metering/MeterView.h"

// The whole window at the layout's characteristic sizes, and the settings overlay on each of
// its pages, while the session plays: the editor's own timer runs between blocks of audio, as
// it would in a host.

namespace
{
struct WindowShot
{
    const char* name;
    int width, height;
    bool simple;
    int page;                // the settings page shown, or -1
    bool difference = false; // the spectrum's difference trace, and the meters' detailed readings with
                             // their difference line
};

const WindowShot windowShots[] = {
    { "editor-default", 1600, 820, false, -1 },
    { "editor-1100x700", 1100, 700, false, -1 },
    { "editor-999x600", 999, 600, false, -1 },
    { "editor-1600x479", 1600, 479, false, -1 },
    { "editor-smallest", 800, 300, false, -1 },
    { "editor-800x480", 800, 480, false, -1 },
    { "editor-simple", 1600, 820, true, -1 },
    { "editor-settings-analyzer", 1600, 820, false, 0 },
    { "editor-settings-references", 1600, 820, false, 1 },
    { "editor-settings-metering", 1600, 820, false, 2 },
    { "editor-settings-presets", 1600, 820, false, 3 },
    { "editor-difference", 1600, 820, false, -1, true },
    { "editor-difference-800x480", 800, 480, false, -1, true },
};

constexpr int ticksShown = 30; // a little over a second of the window running

juce::Image paintWindow (LiveSession& session, const WindowShot& shot)
{
    auto& processor = session.processor;
    processor.simpleView = shot.simple;
    processor.width = shot.width;
    processor.height = shot.height;
    processor.differenceShown = shot.difference;
    if (shot.difference) // matched first, as the curve is meant to be read
        processor.matchRequested.exchange (true);
    ReferenceEditor editor (processor, juce::File());
    if (shot.page >= 0)
        editor.openSettings (shot.page);
    if (shot.difference)
        for (auto* child : editor.getChildren())
            if (auto* meters = dynamic_cast<MeterView*> (child))
            {
                meters->detailed = true;
                meters->resized();
            }

    juce::String error;
    for (int tick = 0; tick < ticksShown; ++tick)
    {
        session.play (0.04, error);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (45);
    }
    auto image = snapshot (editor);
    processor.simpleView = false;
    processor.differenceShown = false;
    return image;
}
} // namespace

std::vector<Shot> editorScreens()
{
    std::vector<Shot> screens;
    for (const auto& shot : windowShots)
        screens.push_back ({ shot.name, [shot] (LiveSession& session) { return paintWindow (session, shot); } });
    return screens;
}
