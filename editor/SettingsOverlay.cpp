#include "editor/SettingsOverlay.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"

#include <cmath>

namespace
{
constexpr juce::uint32 panelFill = 0xff171f22;
constexpr juce::uint32 navigationFill = 0xff131b1e;
constexpr juce::uint32 rule = 0xff344247;
constexpr juce::uint32 statusInk = 0xffa4d5e5;
constexpr float corner = 8.0f;

const char* const pageNames[SettingsOverlay::numPages] = { "Analyzer", "References", "Metering", "Presets" };
} // namespace

SettingsOverlay::SettingsOverlay (juce::Component& analyzer, juce::Component& references, juce::Component& metering,
                                  juce::Component& presets)
    : juce::Component ("Reference settings window"), pages { &analyzer, &references, &metering, &presets }
{
    setWantsKeyboardFocus (true);
    for (int i = 0; i < numPages; ++i)
    {
        auto& nav = navButtons[(size_t) i];
        nav.setButtonText (pageNames[i]);
        nav.getProperties().set (ControlProperty::settingsNav, true);
        nav.onClick = [this, i] { select (i); };
        addAndMakeVisible (nav);
        addChildComponent (*pages[(size_t) i]);
    }
    closeButton.getProperties().set (ControlProperty::settingsClose, true);
    closeButton.setTooltip ("Close settings");
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);
    status.setFont (uiFont (13.0f));
    status.setColour (juce::Label::textColourId, juce::Colour (statusInk));
    status.setJustificationType (juce::Justification::centredRight);
    status.setMinimumHorizontalScale (0.85f);
    status.setInterceptsMouseClicks (false, false);
    addChildComponent (status);
    select (0);
}

SettingsOverlay::~SettingsOverlay() = default;

// An index of -1 gives page 0 and 9 gives page 3. The keys change without notification, because a
// notified change would run onClick and so call select again.
void SettingsOverlay::select (int index)
{
    page = juce::jlimit (0, numPages - 1, index);
    for (int k = 0; k < numPages; ++k)
    {
        pages[(size_t) k]->setVisible (k == page);
        navButtons[(size_t) k].setToggleState (k == page, juce::dontSendNotification);
    }
    repaint();
}

void SettingsOverlay::showStatus (const juce::String& text)
{
    if (status.getText() != text)
        status.setText (text, juce::dontSendNotification);
    status.setVisible (text.isNotEmpty());
}

void SettingsOverlay::close()
{
    // A combo box menu of a page may still be open; it must not outlive its page's visibility.
    juce::PopupMenu::dismissAllActiveMenus();
    if (onClose)
        onClose();
    setVisible (false);
}

// Reads panel, so resized has to set that first. An overlay 886 px wide has an 850 px panel and a
// 168 px column; one pixel less gives 144.
int SettingsOverlay::navigationWidth() const
{
    // The same rule as the overlay width W >= 886, expressed on the panel (pw = W - 36).
    return panel.getWidth() >= 850 ? 168 : 144;
}

void SettingsOverlay::resized()
{
    const int W = getWidth(), H = getHeight();
    const int pw = juce::jmin (W, 1116) - 36, ph = juce::jmin (H, 792) - 32;
    panel = { W / 2 - pw / 2, H / 2 - ph / 2, pw, ph };

    const int nw = navigationWidth();
    closeButton.setBounds (panel.getX() + pw + 36 - 98, panel.getY() + 14, 42, 32);

    // Between the title and the close key.
    const int statusLeft = panel.getX() + 120;
    status.setBounds (statusLeft, panel.getY() + 17, juce::jmax (closeButton.getX() - 16 - statusLeft, 0), 32);

    const int step = H < 432 ? 40 : 50;
    for (int i = 0; i < numPages; ++i)
        navButtons[(size_t) i].setBounds (panel.getX() + 16, panel.getY() + 78 + i * step, nw - 26, 38);

    const juce::Rectangle<int> pageArea (panel.getX() + nw + 20, panel.getY() + 78, juce::jmax (pw - nw - 8, 24) - 24,
                                         juce::jmax (ph - 68, 20) - 20);
    for (auto* p : pages)
        p->setBounds (pageArea);

    if (onLayout)
        onLayout();
}

void SettingsOverlay::paint (juce::Graphics& g)
{
    {
        // The veil over the editor; the opaque panel covers all of it but its rounded corners,
        // so only the rest is blended (a translucent fill is the costliest part of this paint).
        juce::Graphics::ScopedSaveState outside (g);
        // Together the two rectangles form a cross that spares just the four 8 x 8 corner squares,
        // where the veil has to show behind the rounding.
        g.excludeClipRegion (panel.reduced ((int) corner, 0));
        g.excludeClipRegion (panel.reduced (0, (int) corner));
        g.fillAll (juce::Colours::black.withAlpha (0.62f));
    }

    const auto area = panel.toFloat();
    const int nw = navigationWidth();
    juce::Path shape;
    shape.addRoundedRectangle (area, corner);
    g.setColour (juce::Colour (panelFill));
    g.fillPath (shape);
    {
        // Clipped to the panel's shape, so that the column's square bottom left corner does not
        // spill over the rounded one. The clip ends with this block.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (shape);
        g.setColour (juce::Colour (navigationFill));
        g.fillRect (juce::Rectangle<float> (area.getX(), area.getY() + 67.0f, (float) nw,
                                            juce::jmax (area.getHeight() - 67.0f, 0.0f)));
    }

    const auto outline = juce::Colour (rule).withAlpha (0.65f);
    g.setColour (outline);
    // Half a pixel in and one pixel smaller, so that the 1 px stroke runs along pixel centres and
    // stays inside the panel.
    const auto edge = area.translated (0.5f, 0.5f);
    g.drawRoundedRectangle (
        edge.withSize (juce::jmax (0.0f, edge.getWidth() - 1.0f), juce::jmax (0.0f, edge.getHeight() - 1.0f)), corner,
        1.0f);
    g.drawLine (area.getX() + 20.0f, area.getY() + 66.0f, area.getRight() - 20.0f, area.getY() + 66.0f);
    g.drawLine (area.getX() + (float) nw, area.getY() + 78.0f, area.getX() + (float) nw, area.getBottom() - 20.0f);

    g.setColour (juce::Colour (0xffd6e1de));
    g.setFont (controlFont (14.0f));
    g.drawText ("Settings",
                juce::Rectangle<int> (panel.getX() + 26, panel.getY(), juce::jmax (panel.getWidth() - 26, 0), 66),
                juce::Justification::centredLeft, true);
}

// Gets the clicks that no child takes: on bare panel they do nothing, on the veil they close the
// window.
void SettingsOverlay::mouseDown (const juce::MouseEvent& event)
{
    if (! panel.contains (event.getPosition()))
        close();
}

// Returning false passes other keys on to the parent component.
bool SettingsOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

void SettingsOverlay::focusGained (FocusChangeType cause)
{
    // When the plug-in's window gets the keyboard back from the host, the framework hands it to
    // the component that had it last: the overlay, even when the click that brought it back was
    // on a text field. The field under the pointer takes it, as the click meant.
    if (cause != focusChangedDirectly)
        return;
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    for (auto* c = under; c != nullptr && c != this; c = c->getParentComponent())
        if (auto* field = dynamic_cast<juce::TextEditor*> (c))
        {
            if (isParentOf (field) && field->isShowing())
                field->grabKeyboardFocus();
            return;
        }
}

SettingsSurface::~SettingsSurface() = default;

void SettingsSurface::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelFill));
}

ScrollableSettingsSurface::ScrollableSettingsSurface()
{
    // The false keeps the viewport from deleting content, which is a member of this class.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
}

ScrollableSettingsSurface::~ScrollableSettingsSurface() = default;

// The content is 420 px high whatever the page's size, so a lower page scrolls instead of
// squeezing its controls.
void ScrollableSettingsSurface::resized()
{
    viewport.setBounds (getLocalBounds());
    // 18 px stay free for the vertical scroll bar.
    content.setSize (juce::jmax (viewport.getWidth(), 358) - 18, 420);
}

SettingsCog::SettingsCog() : juce::Button ("Settings")
{
    setTooltip ("Settings");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SettingsCog::~SettingsCog() = default;

// Everything scales with the shorter side: a 40 x 40 button gives an outer radius of 12.8, an
// inner one of about 10.1 and a hole of about 4.7.
void SettingsCog::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto c = bounds.getCentre();
    const float R = 0.32f * juce::jmin (bounds.getWidth(), bounds.getHeight());
    const float r = 0.79f * R;

    // Eight teeth: of the 64 steps round the circle, 2..5 of every 8 lie on the inner radius.
    juce::Path gear;
    // This is step 0, on the outer radius, which is why the loop starts at 1.
    gear.startNewSubPath (c.x + R, c.y);
    for (int i = 1; i < 64; ++i)
    {
        const int phase = i % 8;
        const float radius = (phase >= 2 && phase <= 5) ? r : R;
        const float angle = (float) i * juce::MathConstants<float>::twoPi / 64.0f;
        gear.lineTo (c.x + radius * std::cos (angle), c.y + radius * std::sin (angle));
    }
    gear.closeSubPath();
    gear.addEllipse (c.x - 0.37f * R, c.y - 0.37f * R, 0.74f * R, 0.74f * R);
    // Under the even-odd rule the ellipse inside the outline becomes a hole instead of more filled
    // area.
    gear.setUsingNonZeroWinding (false);

    g.setColour (juce::Colour (0xffc1cfcb).withAlpha (down ? 0.95f : highlighted ? 0.85f : 0.5f));
    g.fillPath (gear);
}
