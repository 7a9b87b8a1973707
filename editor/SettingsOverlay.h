#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The settings window: darkens the whole editor and shows a centred panel with a navigation
// column and one of four pages. The pages belong to the editor; the overlay only shows them.
class SettingsOverlay : public juce::Component
{
public:
    static constexpr int numPages = 4;

    SettingsOverlay (juce::Component& analyzer, juce::Component& references, juce::Component& metering,
                     juce::Component& presets);
    ~SettingsOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;

    // Shows page index (clamped to the four pages) and lights its navigation key.
    void select (int index);
    int currentPage() const { return page; }
    juce::Rectangle<int> panelBounds() const { return panel; }
    // The outcome of the last action, in the panel's title row where the pages' user looks.
    void showStatus (const juce::String& text);
    const juce::Label& statusLine() const { return status; }

    // Called at the end of every layout, once the pages have their bounds.
    std::function<void()> onLayout;
    // Called as the overlay closes, before it hides.
    std::function<void()> onClose;

private:
    void close();
    int navigationWidth() const;

    std::array<juce::Component*, numPages> pages;
    std::array<juce::TextButton, numPages> navButtons;
    juce::TextButton closeButton { "x" };
    juce::Label status;
    juce::Rectangle<int> panel;
    int page = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};

// The flat ground of a settings page.
class SettingsSurface : public juce::Component
{
public:
    ~SettingsSurface() override;
    void paint (juce::Graphics&) override;
};

// A settings page whose controls sit on a scrolled content surface, at least 340 px wide.
class ScrollableSettingsSurface : public juce::Component
{
public:
    ScrollableSettingsSurface();
    ~ScrollableSettingsSurface() override;
    void resized() override;

    juce::Viewport viewport;
    SettingsSurface content;
};

// The gear that opens the settings.
class SettingsCog : public juce::Button
{
public:
    SettingsCog();
    ~SettingsCog() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
