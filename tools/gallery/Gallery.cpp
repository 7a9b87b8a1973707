/*
 * Paints one tall sheet that shows the editor's look: whole mock windows at several sizes, keys in
 * their states, ordinary controls under three skins, and details at double scale. A running y
 * links the sections: each paint method draws from the top it is given and returns where the next
 * one may begin, so the order of calls in render() is the order on the sheet. Keys are real
 * buttons held in a window that is never put on screen and are painted one by one through the
 * shared artwork, while mock editors and skin columns are painted as whole components.
 */
#include "Gallery.h"

#include "MockEditor.h"
#include "look/ControlProperties.h"
#include "look/FontOptions.h"
#include "look/Palette.h"

#include <BinaryData.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// The labels double as lookup names. layOut() finds a key by its button's text and uses the result
// directly, so each must be a label that ApprovedKeys::key() knows, with the double spaces kept.
// paintSamples() picks its buttons by the same texts.
const char* const keyLabels[] = {
    "A  MIX",  "B  REFERENCE", "Save",  "Stereo", "Mono",    "Sides", "Simple",           "Fit",
    "Restore", "FULL",         "SUB",   "BASS",   "LOW MID", "MID",   "PRESENCE",         "PRES",
    "AIR",     "Reset meters", "REF 1", "REF 2",  "REF 3",   "Load",  "Match ref to mix", "Safe compare"
};

// Buttons laid out in lines inside a window of a given size, so that the artwork sees the
// window it would see in the editor.
struct KeyWindow
{
    KeyWindow (juce::Rectangle<int> size, bool on)
    {
        window.setSize (size.getWidth(), size.getHeight());
        for (const char* label : keyLabels)
        {
            // The window holds plain pointers to its children. Owning the buttons through
            // unique_ptr keeps their addresses fixed while the vector grows.
            auto& button = *buttons.emplace_back (std::make_unique<juce::TextButton> (label));
            MockEditor::colourKey (button);
            button.setToggleState (on, juce::dontSendNotification);
            window.addAndMakeVisible (button);
        }
    }

    // Flows the keys left to right at the given widths; returns the height used.
    int layOut (const std::function<int (const ApprovedKeys::Key&)>& widthOf)
    {
        // A margin of 48 is kept on both sides. A key that would cross the right one moves to the
        // next line, 50 lower; keys are 31 high with 18 between them. A single line therefore
        // returns 10 + 50 = 60.
        int x = 48, y = 10;
        for (auto& button : buttons)
        {
            const auto* k = ApprovedKeys::key (button->getButtonText());
            const int w = widthOf (*k);
            if (x + w > Gallery::width - 48)
            {
                x = 48;
                y += 50;
            }
            button->setBounds (x, y, w, 31);
            // Attached once the button has its bounds. paintSamples() attaches again whenever it
            // has given a button new bounds and a new state.
            ApprovedKeys::attach (*button);
            x += w + 18;
        }
        return y + 50;
    }

    // Declared before the buttons and so destroyed after them: each button can still take itself
    // off a living parent.
    juce::Component window;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
};

// Draws a popup menu through the skin's own menu methods.
class MenuSample : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        // The skin is found through the parent, so this one component shows whichever skin its
        // column carries.
        auto& lf = getLookAndFeel();
        const juce::PopupMenu::Options options;
        lf.drawPopupMenuBackgroundWithOptions (g, getWidth(), getHeight(), options);
        const int border = lf.getPopupMenuBorderSizeWithOptions (options);
        int y = border;
        // Hands out the area of the next row and moves y below it. The skin decides the height
        // from the suggested 42; its ideal width is ignored, as rows fill the space between the
        // borders.
        auto next = [&] (const juce::String& text, bool separator) {
            int w = 0, h = 0;
            lf.getIdealPopupMenuItemSizeWithOptions (text, separator, 42, w, h, options);
            const juce::Rectangle<int> area (border, y, getWidth() - 2 * border, h);
            y += h;
            return area;
        };

        // The header is one and a half times the ideal height of a plain item, and -1 asks for
        // that height without a standard one. An item height of 20 makes a header of 30.
        int hw = 0, hh = 0;
        lf.getIdealPopupMenuItemSizeWithOptions ("Saved", false, -1, hw, hh, options);
        lf.drawPopupMenuSectionHeaderWithOptions (g, { border, y, getWidth() - 2 * border, hh + hh / 2 },
                                                  "Saved collections", options);
        y += hh + hh / 2;

        // The rows show one state each: ticked, highlighted (the true passed ahead of the item),
        // separator and disabled. The item is replaced each time, so the tick does not carry over
        // to the next row.
        juce::PopupMenu::Item item ("Mastering references");
        item.isTicked = true;
        lf.drawPopupMenuItemWithOptions (g, next (item.text, false), false, item, options);
        item = juce::PopupMenu::Item ("Vocal ballad A/B");
        lf.drawPopupMenuItemWithOptions (g, next (item.text, false), true, item, options);
        juce::PopupMenu::Item separator;
        separator.isSeparator = true;
        lf.drawPopupMenuItemWithOptions (g, next ({}, true), false, separator, options);
        item = juce::PopupMenu::Item ("Archive (files missing)");
        item.isEnabled = false;
        lf.drawPopupMenuItemWithOptions (g, next (item.text, false), false, item, options);
    }
};

// A tooltip as the skin lays it out and draws it.
class TooltipSample : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        const juce::String tip = "Play the passage for at least 3 seconds, then match the reference to your mix.";
        auto& lf = getLookAndFeel();
        // Just the size of these bounds is used, and the tip is drawn from the component's own
        // corner. The 2000 by 2000 parent area gives the skin ample room to lay out the text.
        const auto bounds = lf.getTooltipBounds (tip, {}, { 0, 0, 2000, 2000 });
        lf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
    }
};

// One column of ordinary controls under one skin.
struct SkinColumn
{
    static constexpr int columnWidth = 480;

    // The settings flag changes wording and button variants; the layout is otherwise shared, so
    // that the columns can be compared side by side. The skin must outlive the column.
    SkinColumn (juce::LookAndFeel& lf, bool settings)
    {
        column.setSize (columnWidth, 440);
        auto add = [this] (juce::Component& c, juce::Rectangle<int> bounds) {
            c.setBounds (bounds);
            column.addAndMakeVisible (c);
        };

        plain.setButtonText (settings ? "Choose file" : "Clear match");
        lit.setButtonText (settings ? "Metering" : "Freeze");
        lit.setToggleState (true, juce::dontSendNotification);
        third.setButtonText (settings ? "Save preset" : "M/S");
        // Colours set on a component win over those of its look-and-feel, so these three labels
        // have the same text colours under each skin.
        for (auto* b : { &plain, &lit, &third })
        {
            b->setColour (juce::TextButton::textColourOffId, juce::Colour (KeyPalette::label));
            b->setColour (juce::TextButton::textColourOnId, juce::Colour (KeyPalette::lit));
        }
        // The variants are marked in the buttons' properties, which a look-and-feel method can
        // read from the button it is given to draw.
        if (settings)
        {
            lit.getProperties().set (ControlProperty::settingsNav, true);
            third.getProperties().set (ControlProperty::settingsPrimary, true);
        }
        else
        {
            third.getProperties().set (ControlProperty::graphSegment, true);
        }
        add (plain, { 0, 28, 140, 34 });
        add (lit, { 152, 28, 140, 34 });
        add (third, { 304, 28, 120, settings ? 34 : 24 });

        box.addItem ("Listening: Stereo", 1);
        box.addItem ("Listening: Mid", 2);
        box.setSelectedId (1, juce::dontSendNotification);
        add (box, { 0, 74, 240, 34 });

        on.setButtonText ("Reset meters on seek");
        on.setToggleState (true, juce::dontSendNotification);
        off.setButtonText ("Loop section");
        add (on, { 0, 120, 240, 24 });
        add (off, { 0, 148, 240, 24 });

        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 26);
        slider.setRange (-60.0, 30.0, 0.1);
        slider.setValue (-2.4, juce::dontSendNotification);
        slider.setTextValueSuffix (" dB");
        add (slider, { 0, 184, 240, 30 });

        // The height comes to 168 + 12 + 42 + 16 = 238, so the menu ends at 312, just above the
        // scroll bar and the tooltip at 322.
        add (menu, { 252, 74, columnWidth - 252, 4 * 42 + 12 + 42 + 16 });
        // The limits come first because JUCE confines the current range to them. The second number
        // is a length: 20 and 35 put the thumb from 20 to 55.
        bar.setRangeLimits (0.0, 100.0);
        bar.setCurrentRange (20.0, 35.0);
        add (bar, { columnWidth - 14, 322, 12, 110 });
        add (horizontal, { 0, 226, 240, 12 });
        add (tooltip, { 0, 322, 440, 80 });
        horizontal.setRangeLimits (0.0, 100.0);
        horizontal.setCurrentRange (50.0, 30.0);

        // Set after the children exist, so that each takes the skin (the slider its text box).
        column.setLookAndFeel (&lf);
    }

    // JUCE expects a look-and-feel to have no users left when it is deleted, so the column lets go
    // of the skin before its members are destroyed.
    ~SkinColumn() { column.setLookAndFeel (nullptr); }

    // Stays the first member, so that it is destroyed last, after the children that sit in it.
    juce::Component column;
    juce::TextButton plain, lit, third;
    juce::ComboBox box;
    juce::ToggleButton on, off;
    juce::Slider slider;
    MenuSample menu;
    TooltipSample tooltip;
    juce::ScrollBar bar { true }, horizontal { false };
};

juce::Image loadImage (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

juce::Image Gallery::render()
{
    // Room for all sections together; the unused rest is cut off at the end. Whatever runs past
    // this height is lost, so raise it when sections are added or grow.
    const int height = 5200;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (EditorPalette::ground));

    int y = paintTitle (g, 0, "PELINQUART REFERENCE", "The main window at its default size of 1600 x 820");
    y = paintWindow (g, y, 1600, 820);

    const auto panel = loadImage (BinaryData::panelapproved_png, BinaryData::panelapproved_pngSize);
    // The panel reaches from here to the bottom as the background of all later sections, so it
    // must be painted before them. The first window stands on the plain ground.
    PremiumSkin::slices (g, panel, juce::Rectangle<int> (0, y, width, height - y).toFloat(), 56, 28.0f);

    y = paintTitle (g, y + 8, "1400 x 760", "Header and band keys narrower than their artwork: scaled cuts");
    y = paintWindow (g, y, 1400, 760);
    y = paintTitle (g, y + 8, "1200 x 700",
                    "Band keys and Match ref to mix below three quarters of their width: the narrow form");
    y = paintWindow (g, y, 1200, 700);

    const juce::Rectangle<int> reference (0, 0, 1600, 860), other (0, 0, 1400, 700);
    y = paintTitle (g, y + 8, "KEYS", "Reference size of 1600 x 860, unlit and lit: drawn straight from the sheets");
    y = paintKeys (g, y, reference, 1.0f, false);
    y = paintKeys (g, y, reference, 1.0f, true);
    y = paintTitle (g, y, "KEYS IN A 1400 x 700 WINDOW", "Buttons at 93 % of the key width: scaled, feathered cuts");
    y = paintKeys (g, y, other, 0.93f, false);
    y = paintKeys (g, y, other, 0.93f, true);
    y = paintTitle (g, y, "NARROW KEYS",
                    "Below three quarters of the key width: the blank key, its text and its own lamp");
    y = paintNarrowKeys (g, y);
    y = paintTitle (g, y, "DISABLED AND PRESSED KEYS",
                    "Disabled at 45 % and unlit: full, always lit, scaled and narrow; then pressed at 90 %");
    y = paintKeyStates (g, y);
    y = paintTitle (g, y, "SKINS",
                    "Buttons, combo box, popup menu, toggles, slider, scroll bars and tooltip of each skin");
    y = paintSkins (g, y);
    y = paintTitle (
        g, y, "DOUBLE RESOLUTION",
        "At a display scale of 2: the default header from the retina sheets, narrow keys from the retina blank key");
    y = paintDoubleResolution (g, y);
    // A clipped image shares the pixels of the tall one; the copy lets that memory go when this
    // function returns.
    return image.getClippedImage ({ 0, 0, width, y + 24 }).createCopy();
}

int Gallery::paintWindow (juce::Graphics& g, int top, int windowWidth, int windowHeight)
{
    MockEditor editor (art, skin, presetSkin, windowWidth, windowHeight);
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin ({ (width - windowWidth) / 2, top });
    // Clips after the origin has moved, so the editor's local bounds fit. Without it, anything
    // painted past the editor's edge would spill onto the sheet.
    g.reduceClipRegion (editor.getLocalBounds());
    editor.paintEntireComponent (g, false);
    return top + editor.getHeight();
}

int Gallery::paintTitle (juce::Graphics& g, int top, const juce::String& title, const juce::String& note)
{
    g.setColour (juce::Colour (0xffc9d6d6));
    g.setFont (uiFont (10.0f));
    g.drawText (title, 48, top + 14, 600, 18, juce::Justification::centredLeft);
    g.setColour (juce::Colour (EditorPalette::muted));
    g.setFont (controlFont (13.0f));
    g.drawText (note, 48, top + 32, 1200, 18, juce::Justification::centredLeft);
    // The title takes 14 to 32 and the note 32 to 50, which leaves 8 free above the section.
    return top + 58;
}

int Gallery::paintKeys (juce::Graphics& g, int top, juce::Rectangle<int> window, float widthScale, bool on)
{
    KeyWindow keys (window, on);
    // Rounds the key width before scaling and again after it. A width of 119.6 becomes 120, then
    // 111.6 and so 112 at 0.93; rounding once at the end would give 111.
    const int used = keys.layOut (
        [widthScale] (const ApprovedKeys::Key& k) { return (int) std::round (std::round (k.width) * widthScale); });
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin ({ 0, top });
    for (auto& button : keys.buttons)
        art.paint (g, *button);
    return top + used;
}

int Gallery::paintNarrowKeys (juce::Graphics& g, int top)
{
    // The widths of a window under 1000 points wide, off and on.
    std::vector<KeySample> samples;
    // The twelve samples share one line, since paintSamples() does not wrap: each set of six takes
    // 462 plus six gaps of 22, so the last key ends at 1214.
    for (const bool on : { false, true })
        for (const auto& [label, w] :
             { std::pair { "A  MIX", 64 }, std::pair { "B  REFERENCE", 92 }, std::pair { "FULL", 52 },
               std::pair { "SUB", 52 }, std::pair { "LOW MID", 52 }, std::pair { "Match ref to mix", 150 } })
            samples.push_back ({ label, w, on, true, false });
    return paintSamples (g, top, samples);
}

// The values of each sample are label, width, lit, enabled and pressed, in that order.
int Gallery::paintKeyStates (juce::Graphics& g, int top)
{
    // Disabled: full, always-lit, scaled and narrow keys; then pressed, full and narrow.
    return paintSamples (g, top,
                         { { "A  MIX", 100, true, false, false },
                           { "Match ref to mix", 209, false, false, false },
                           { "B  REFERENCE", 120, true, false, false },
                           { "SUB", 52, true, false, false },
                           { "Match ref to mix", 150, false, false, false },
                           { "A  MIX", 100, true, true, true },
                           { "SUB", 52, true, true, true },
                           { "Save", 62, false, true, true } });
}

int Gallery::paintSamples (juce::Graphics& g, int top, const std::vector<KeySample>& samples)
{
    // One set of buttons serves all samples. A label may come up more than once, such as "SUB"
    // unlit and lit, so each sample is painted at once, before the next one changes the same
    // button.
    KeyWindow keys ({ 0, 0, 999, 600 }, false);
    int x = 48;
    for (const auto& sample : samples)
    {
        for (auto& button : keys.buttons)
        {
            if (button->getButtonText() != sample.label)
                continue;
            button->setBounds (x, 10, sample.width, 31);
            button->setToggleState (sample.on, juce::dontSendNotification);
            button->setEnabled (sample.enabled);
            // Comes after setEnabled() because JUCE works out the button state again when
            // enablement changes, which would undo a pressed state set earlier.
            button->setState (sample.down ? juce::Button::buttonDown : juce::Button::buttonNormal);
            ApprovedKeys::attach (*button);
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ 0, top });
            art.paint (g, *button);
        }
        // Moves on even when no button matched, so an unknown label shows up as an empty place in
        // the line.
        x += sample.width + 22;
    }
    return top + 60;
}

int Gallery::paintSkins (juce::Graphics& g, int top)
{
    const std::pair<juce::LookAndFeel*, const char*> skins[] = { { &skin, "PREMIUM SKIN" },
                                                                 { &presetSkin, "PRESET SKIN" },
                                                                 { &settingsSkin, "SETTINGS SKIN" } };
    int x = 48;
    for (const auto& [lf, name] : skins)
    {
        // Lives for one pass of the loop, so its destructor has released this skin before the next
        // column is built.
        SkinColumn column (*lf, lf == &settingsSkin);
        if (lf == &settingsSkin)
        {
            // The settings skin lives on the overlay's darker ground.
            g.setColour (juce::Colour (SettingsPalette::ground));
            // Painted before the column so that the controls lie on it. Its 14 pixels on each side
            // stay within the gap of 36 between columns.
            const auto ground = juce::Rectangle<int> (x, top, SkinColumn::columnWidth, 440).expanded (14, 8);
            g.fillRoundedRectangle (ground.toFloat(), 8.0f);
        }
        g.setColour (juce::Colour (EditorPalette::muted));
        g.setFont (uiFont (9.0f));
        g.drawText (name, x, top, 500, 20, juce::Justification::centredLeft);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin ({ x, top });
        column.column.paintEntireComponent (g, false);
        x += SkinColumn::columnWidth + 36;
    }
    // The column's 440 and 20 of space below it.
    return top + 460;
}

int Gallery::paintDoubleResolution (juce::Graphics& g, int top)
{
    // 800 x 64 points of a window, painted at twice the pixels and shown pixel for pixel: half
    // the default header, and the narrow band keys of a 1200 x 700 window.
    struct Detail
    {
        int windowWidth, windowHeight;
        juce::Rectangle<int> crop;
    };
    for (const auto& detail :
         { Detail { 1600, 820, { 296, 30, 800, 64 } }, Detail { 1200, 700, { 30, 482, 800, 64 } } })
    {
        MockEditor editor (art, skin, presetSkin, detail.windowWidth, detail.windowHeight);
        juce::Image image (juce::Image::ARGB, detail.crop.getWidth() * 2, detail.crop.getHeight() * 2, true);
        {
            juce::Graphics d (image);
            // Moves the crop's corner to zero first and doubles afterwards. For the crop at 296,
            // 30 the window point 396, 62 becomes 100, 32 and then pixel 200, 64; in the reverse
            // order the offset would be only half of what is needed.
            d.addTransform (juce::AffineTransform::translation (-detail.crop.getPosition().toFloat()).scaled (2.0f));
            editor.paintEntireComponent (d, false);
        }
        // Drawn without scaling, so each 800 x 64 crop takes 1600 x 128 on the sheet and the two
        // together move top down by 256.
        g.drawImageAt (image, 0, top);
        top += image.getHeight();
    }
    return top;
}
