#include "Screens.h"

#include "look/PremiumSkin.h"
#include "metering/MeterView.h"

namespace
{
// The meter view as the editor shows it: in the editor's skin, at one of its sizes.
juce::Image meters (LiveSession& session, int width, int height, bool detailed, int source)
{
    PremiumSkin skin;
    MeterView view (session.processor);
    view.setLookAndFeel (&skin);
    view.detailed = detailed;
    view.setSize (width, height);
    view.showSource (source);
    auto image = snapshot (view);
    view.setLookAndFeel (nullptr);
    return image;
}
} // namespace

std::vector<Shot> meterScreens()
{
    return {
        { "meters-detailed", [] (LiveSession& s) { return meters (s, 260, 600, true, 0); } },
        { "meters-simple", [] (LiveSession& s) { return meters (s, 240, 420, false, 0); } },
        { "meters-compact", [] (LiveSession& s) { return meters (s, 260, 299, true, 0); } },
        { "meters-reference", [] (LiveSession& s) { return meters (s, 260, 600, true, 1); } },
    };
}
