/*
 * Finds out which typeface text is really drawn in by painting live components through a renderer
 * that logs each glyph. A test puts a component under a skin, usually with Window, passes it to
 * paintGlyphs(), and compares the logged faces with those from captionTypeface() and
 * controlTypeface(). Faces are compared by address, which relies on those helpers returning the
 * same shared object on each call. An empty log would satisfy the comparisons, so the tests first
 * assert that something was drawn.
 */
#include "look/FontOptions.h"
#include "look/SettingsSkin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// Paints real components and notes the typeface of every glyph that the renderer draws.
namespace
{
// The face is a plain pointer that keeps nothing alive; it serves mainly as an identity to
// compare.
struct Glyph
{
    const juce::Typeface* face;
    float height;
};

class GlyphLog : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphLog (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyph, const juce::AffineTransform& transform) override
    {
        // The font is read at the moment of drawing, after the skin and JUCE have made their
        // choices, so it shows the face used and not the one asked for. The call is then passed
        // on, so the image is painted as usual.
        glyphs.push_back ({ getFont().getTypefacePtr().get(), getFont().getHeight() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
    }

    std::vector<Glyph> glyphs;
};

std::vector<Glyph> paintGlyphs (juce::Component& component)
{
    // An image needs at least one pixel each way, so a component without a size still gets a valid
    // one.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    GlyphLog log (image);
    {
        juce::Graphics g (log);
        // Paints the component together with its visible children, which is how a slider's text
        // box gets into the log.
        component.paintEntireComponent (g, false);
    }
    return log.glyphs;
}

bool embedded (const Glyph& glyph)
{
    return glyph.face == captionTypeface().get() || glyph.face == controlTypeface().get();
}

// The faces of the glyphs that were not drawn in an embedded face, empty when all were.
juce::StringArray strangers (const std::vector<Glyph>& glyphs)
{
    juce::StringArray names;
    for (const auto& glyph : glyphs)
        if (! embedded (glyph))
            names.addIfNotAlreadyThere (glyph.face != nullptr ? glyph.face->getName() + " " + glyph.face->getStyle()
                                                              : juce::String ("no face"));
    return names;
}

// A parent window under one skin, with the control as its child.
struct Window
{
    Window (juce::LookAndFeel& skin, std::unique_ptr<juce::Component> child) : control (std::move (child))
    {
        parent.setSize (400, 300);
        control->setBounds (10, 10, 260, 34);
        parent.addAndMakeVisible (*control);
        // The child has no skin of its own and takes its parent's. Setting it after the child is
        // added also sends the child a look-and-feel change, on which a Slider rebuilds its text
        // box through the new skin.
        parent.setLookAndFeel (&skin);
    }
    // Detaches the skin, which belongs to the test, before the members are destroyed. The control
    // goes first, as it is declared after the parent.
    ~Window() { parent.setLookAndFeel (nullptr); }

    juce::Component parent;
    std::unique_ptr<juce::Component> control;
};

std::unique_ptr<juce::Component> label (const juce::String& text, const juce::Font* font = nullptr)
{
    auto l = std::make_unique<juce::Label> ("label", text);
    // Without a font, setFont() is not called at all, so the skin sees a label that was never
    // given one. The pointer is read only during this call.
    if (font != nullptr)
        l->setFont (*font);
    return l;
}

std::unique_ptr<juce::Component> toggle()
{
    auto t = std::make_unique<juce::ToggleButton> ("Reset meters on seek");
    t->setToggleState (true, juce::dontSendNotification);
    return t;
}

std::unique_ptr<juce::Component> slider()
{
    auto s = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    // The interval of 0.1 makes the text box show one decimal, so digits, a point and a minus sign
    // are all drawn.
    s->setRange (-60.0, 30.0, 0.1);
    s->setValue (-2.4, juce::dontSendNotification);
    return s;
}

} // namespace

TEST (TextFaces, FrameworkDrawnTextUsesTheEmbeddedFaces)
{
    PremiumSkin premium;
    PresetSkin preset;
    SettingsSkin settings;
    // A bold request could make JUCE look for a separate bold face; these two cases require that
    // it still ends in an embedded one.
    const auto bold = controlFont (15.0f).boldened();
    const auto boldCaption = uiFont (12.0f).boldened();

    struct Case
    {
        const char* what;
        juce::LookAndFeel* skin;
        // A factory and not a component, because Window takes ownership and each case needs a
        // fresh one.
        std::function<std::unique_ptr<juce::Component>()> make;
    };
    const Case cases[] = {
        { "stock toggle, main skin", &premium, toggle },
        { "toggle, settings skin", &settings, toggle },
        { "label without a font, main skin", &premium, [] { return label ("Reference library"); } },
        { "label without a font, settings skin", &settings, [] { return label ("Reference library"); } },
        { "boldened control font, main skin", &premium, [&] { return label ("Mix bus", &bold); } },
        { "boldened caption font, settings skin", &settings, [&] { return label ("MIX BUS", &boldCaption); } },
        { "slider text box, main skin", &premium, slider },
        { "slider text box, settings skin", &settings, slider },
        { "slider text box, preset skin", &preset, slider },
    };
    for (const auto& c : cases)
    {
        Window window (*c.skin, c.make());
        const auto glyphs = paintGlyphs (window.parent);
        ASSERT_FALSE (glyphs.empty()) << c.what;
        EXPECT_EQ (strangers (glyphs).joinIntoString (", "), "") << c.what;
    }
}

TEST (TextFaces, TooltipsAndPopupHeadersUseTheEmbeddedFaces)
{
    PremiumSkin premium;
    PresetSkin preset;
    SettingsSkin settings;
    for (auto* skin : std::initializer_list<juce::LookAndFeel*> { &premium, &preset, &settings })
    {
        juce::Component host;
        host.setSize (800, 600);
        host.setLookAndFeel (skin);

        // With a parent given, the tooltip is a child of the host and takes its skin, with no
        // desktop window needed. displayTip() shows it at once, so the delay of 600 ms plays no
        // part.
        juce::TooltipWindow tooltips (&host, 600);
        tooltips.displayTip ({ 100, 100 }, "Fill this monitor. Double-click the header for the same action.");
        ASSERT_TRUE (tooltips.isVisible());
        // The glyphs have to be collected before hideTip(), while the tip is still shown.
        const auto tipGlyphs = paintGlyphs (tooltips);
        tooltips.hideTip();

        // JUCE makes its section-header component only inside a menu window, which needs a
        // display; this one paints as that component does.
        struct Header : juce::Component
        {
            void paint (juce::Graphics& g) override
            {
                getLookAndFeel().drawPopupMenuSectionHeaderWithOptions (g, getLocalBounds(), getName(), {});
            }
        } header;
        header.setName ("Saved collections");
        header.setBounds (0, 0, 304, 42);
        // The header has to be a child of the host, since getLookAndFeel() in its paint() searches
        // up through the parents.
        host.addAndMakeVisible (header);
        const auto headerGlyphs = paintGlyphs (header);
        host.setLookAndFeel (nullptr);

        ASSERT_FALSE (tipGlyphs.empty());
        ASSERT_FALSE (headerGlyphs.empty());
        EXPECT_EQ (strangers (tipGlyphs).joinIntoString (", "), "") << "tooltip";
        EXPECT_EQ (strangers (headerGlyphs).joinIntoString (", "), "") << "popup header";
    }
}

TEST (TextFaces, OtherComponentsKeepTheFrameworkFaces)
{
    // The skins change nothing outside the components that use them: while they exist and
    // after they have painted, a stock toggle elsewhere still draws in the framework's face.
    PremiumSkin premium;
    PresetSkin preset;
    SettingsSkin settings;
    for (auto* skin : std::initializer_list<juce::LookAndFeel*> { &premium, &preset, &settings })
    {
        Window window (*skin, toggle());
        // The glyphs are dropped here: the painting is done for any lasting effect it might have
        // on shared font state.
        paintGlyphs (window.parent);
    }

    // Has neither a skin nor a parent, so it falls back to JUCE's default look and feel while all
    // three skins are still alive.
    juce::Component plain;
    plain.setSize (300, 40);
    juce::ToggleButton stock ("Reset meters on seek");
    stock.setBounds (0, 0, 280, 34);
    plain.addAndMakeVisible (stock);
    const auto glyphs = paintGlyphs (plain);
    ASSERT_FALSE (glyphs.empty());
    EXPECT_EQ (std::count_if (glyphs.begin(), glyphs.end(), embedded), 0);
}

TEST (TextFaces, NamedFontsDrawInTheFaceTheirNameAsksFor)
{
    PremiumSkin premium;
    struct Case
    {
        juce::Font font;
        const juce::Typeface* face;
    };
    // Names with Manrope in them give the caption face whatever their case or added style.
    // Figtree, a foreign name and a font without a name give the control face. Bold and italic
    // flags do not change the result.
    const Case cases[] = {
        { juce::Font ("Manrope", 13.0f, juce::Font::plain), captionTypeface().get() },
        { juce::Font ("mANROPE medium", 13.0f, juce::Font::bold), captionTypeface().get() },
        { juce::Font ("Figtree", 13.0f, juce::Font::plain), controlTypeface().get() },
        { juce::Font ("Arial", 13.0f, juce::Font::italic), controlTypeface().get() },
        { juce::Font (13.0f), controlTypeface().get() },
    };
    for (const auto& c : cases)
    {
        Window window (premium, label ("Reference library", &c.font));
        const auto glyphs = paintGlyphs (window.parent);
        ASSERT_FALSE (glyphs.empty()) << c.font.getTypefaceName();
        const auto wrong =
            std::count_if (glyphs.begin(), glyphs.end(), [&c] (const Glyph& g) { return g.face != c.face; });
        EXPECT_EQ (wrong, 0) << c.font.getTypefaceName();
    }
}

TEST (TextFaces, SettingsLabelsKeepAFontOfTheirOwn)
{
    SettingsSkin settings;
    struct Case
    {
        juce::Font font;
        bool own, editable;
        const juce::Typeface* face;
        float height;
    };
    const Case cases[] = {
        { uiFont (22.0f), true, false, captionTypeface().get(), 22.0f * 1.38f },
        { uiFont (11.0f), true, false, captionTypeface().get(), 11.0f * 1.38f },
        { controlFont (16.0f), true, false, controlTypeface().get(), 16.0f },
        { {}, false, false, controlTypeface().get(), 14.0f },           // no font of its own
        { uiFont (16.0f), true, true, controlTypeface().get(), 14.0f }, // an editable value box
    };
    for (const auto& c : cases)
    {
        auto l = std::make_unique<juce::Label> ("heading", "Reference collections");
        if (c.own)
            l->setFont (c.font);
        // The first argument is for a single click, the second for a double click. Either one
        // makes Label::isEditable() true, so a double click is enough to count as a value box.
        l->setEditable (false, c.editable);
        Window window (settings, std::move (l));
        // Replaces the 260 by 34 that Window sets. A label fits its text to its box and may
        // squeeze it when space is short, and the exact height is checked here.
        window.control->setBounds (10, 10, 380, 60);
        const auto glyphs = paintGlyphs (window.parent);
        ASSERT_FALSE (glyphs.empty()) << c.height;
        const auto wrong = std::count_if (glyphs.begin(), glyphs.end(), [&c] (const Glyph& glyph) {
            // A glyph is wrong if either its face or its height differs; the small tolerance
            // allows for float rounding in the product with 1.38.
            return glyph.face != c.face || std::abs (glyph.height - c.height) > 1.0e-3f;
        });
        EXPECT_EQ (wrong, 0) << c.height << " drawn at " << glyphs.front().height;
    }
}
