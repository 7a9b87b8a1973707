#include "look/ApprovedKeys.h"

#include "look/ControlProperties.h"
#include "look/Feather.h"
#include "look/FontOptions.h"
#include "look/PremiumSkin.h"

#include <BinaryData.h>

namespace
{
constexpr int featherRadius = 6;

// The image cache hands back the already decoded image when the same data is asked for again while
// it is still held.
juce::Image load (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// At exactly the reference size the artwork lands pixel for pixel and needs no feathering.
bool inReferenceWindow (const juce::Component& control)
{
    const auto* parent = control.getParentComponent();
    return parent != nullptr && parent->getWidth() == 1600 && parent->getHeight() == 860;
}

// Displays of more than 1.25 pixels per point take the double-resolution artwork.
bool doubleResolution (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() > 1.25f;
}
} // namespace

ApprovedKeys::ApprovedKeys()
    : blankContext (load (BinaryData::buttonblankcontext_png, BinaryData::buttonblankcontext_pngSize)),
      defaultSheet (load (BinaryData::buttondefaults_png, BinaryData::buttondefaults_pngSize)),
      alternateSheet (load (BinaryData::buttonalternates_png, BinaryData::buttonalternates_pngSize)),
      headerSheet (load (BinaryData::buttonheaders_png, BinaryData::buttonheaders_pngSize))
{}

// Case and spaces do not count, so "Match Ref to Mix" finds MATCHREFTOMIX. Text without an entry
// gives nullptr, which callers take as "no artwork".
const ApprovedKeys::Key* ApprovedKeys::key (const juce::String& label)
{
    const auto name = label.toUpperCase().removeCharacters (" ");
    for (const auto& k : keys)
        if (name == k.name)
            return &k;
    return nullptr;
}

// Has to be called again whenever the button's text changes, because the flag reflects the text at
// the time of the call. A graph segment or text-only button is refused even if its text names a
// key, and a flag from an earlier text is removed.
bool ApprovedKeys::attach (juce::TextButton& button)
{
    auto& properties = button.getProperties();
    if (key (button.getButtonText()) != nullptr && ! PremiumSkin::flag (button, ControlProperty::graphSegment)
        && ! PremiumSkin::flag (button, ControlProperty::textOnly))
    {
        properties.set (ControlProperty::approvedSprite, true);
        return true;
    }
    properties.remove (ControlProperty::approvedSprite);
    return false;
}

// The default sheet stands for all four images: they are loaded together, on the first paint that
// needs them, so testing one is enough.
void ApprovedKeys::ensureRetina()
{
    if (defaultSheetRetina.isValid())
        return;
    defaultSheetRetina = load (BinaryData::buttondefaultsretina_png, BinaryData::buttondefaultsretina_pngSize);
    alternateSheetRetina = load (BinaryData::buttonalternatesretina_png, BinaryData::buttonalternatesretina_pngSize);
    headerSheetRetina = load (BinaryData::buttonheadersretina_png, BinaryData::buttonheadersretina_pngSize);
    blankContextRetina = load (BinaryData::buttonblankcontextretina_png, BinaryData::buttonblankcontextretina_pngSize);
}

juce::Image ApprovedKeys::feather (const juce::Image& source, int radius)
{
    return featherEdges (source, radius);
}

// A key 100 wide counts as narrow on a 74 px button but not on one of 75. From there up to 97 px
// placement shrinks the artwork, and from 98 px it is drawn at full size.
bool ApprovedKeys::isNarrow (const Key& k, int buttonWidth)
{
    return 0.75f * k.width > (float) buttonWidth;
}

bool ApprovedKeys::isLit (const Key& k, bool on, bool enabled)
{
    const juce::String name (k.name);
    if (! enabled || name == "FIT") // Fit is a plain action and never lights
        return false;
    return on || name == "RESTORE";
}

ApprovedKeys::Sheet ApprovedKeys::sheetFor (const Key& k, bool lit)
{
    const juce::String name (k.name);
    if (name == "RESTORE")
        return lit ? Sheet::headers : Sheet::defaults; // the default sheet has it unlit
    if (name == "FIT")
        return Sheet::alternates;
    if (name == "SIMPLE")
        return lit ? Sheet::headers : Sheet::alternates;
    // The default sheet shows each remaining key in its defaultOn state and the alternate sheet in
    // the opposite one: with defaultOn true, a lit key comes from the defaults and a dark one from
    // the alternates.
    return lit == k.defaultOn ? Sheet::defaults : Sheet::alternates;
}

juce::Rectangle<float> ApprovedKeys::placement (const Key& k, juce::Rectangle<int> button)
{
    const auto cw = (float) cutFor (k).getWidth();
    const auto bx = (float) button.getX(), by = (float) button.getY(), bw = (float) button.getWidth();
    const auto height = (float) KeyGeometry::rowHeight;

    if (k.width - 2.0f > bw)
    {
        // Narrower than the key: scale the cut, centred, overhanging the button's top.
        const float f = bw / k.width;
        return { bx + bw / 2.0f - cw * f / 2.0f, by - 6.5f * f, cw * f, height * f };
    }

    // Full size, with the cap on the button as the key sits in the reference window.
    const auto cap = capFor (k).getPosition().toFloat();
    return { bx - cap.x, by - cap.y, cw, height };
}

const juce::Image& ApprovedKeys::sheetImage (Sheet sheet, bool retina) const
{
    switch (sheet)
    {
        case Sheet::alternates: return retina ? alternateSheetRetina : alternateSheet;
        case Sheet::headers: return retina ? headerSheetRetina : headerSheet;
        case Sheet::defaults: break;
    }
    return retina ? defaultSheetRetina : defaultSheet;
}

// The cut is not part of the cache key, so callers must pass the one that belongs to this key and
// resolution; a stored piece is returned without looking at it.
const juce::Image& ApprovedKeys::featheredCut (Sheet sheet, bool retina, const Key& k, juce::Rectangle<int> cut)
{
    const int cacheKey = 8 * rowOf (k) + (int) sheet + (retina ? 1 : 0);
    auto found = spriteCache.find (cacheKey);
    if (found == spriteCache.end())
    {
        // The radius doubles with the resolution, so the soft edge has the same width in points on
        // either sheet.
        const auto image = feather (sheetImage (sheet, retina).getClippedImage (cut), retina ? 12 : featherRadius);
        found = spriteCache.emplace (cacheKey, image).first;
    }
    return found->second;
}

void ApprovedKeys::paint (juce::Graphics& g, juce::TextButton& button)
{
    const auto* k = key (button.getButtonText());
    if (k == nullptr || ! button.isVisible() || ! PremiumSkin::flag (button, ControlProperty::approvedSprite))
        return;

    const bool lit = isLit (*k, button.getToggleState(), button.isEnabled());
    const float opacity = ! button.isEnabled() ? 0.45f : button.isDown() ? 0.9f : 1.0f;
    const bool retina = doubleResolution (g);
    if (retina)
        ensureRetina();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // A key lower than its artwork takes the narrow form too.
    if (isNarrow (*k, button.getWidth()) || button.getHeight() < KeyGeometry::shortestKey)
    {
        paintNarrow (g, button, *k, lit, opacity, retina);
        return;
    }

    const auto sheet = sheetFor (*k, lit);
    const auto cut = cutFor (*k) * (retina ? 2 : 1);
    const auto target = placement (*k, button.getBounds());

    g.setOpacity (opacity);
    if (inReferenceWindow (button))
        g.drawImage (sheetImage (sheet, retina), (int) target.getX(), (int) target.getY(), (int) target.getWidth(),
                     (int) target.getHeight(), cut.getX(), cut.getY(), cut.getWidth(), cut.getHeight());
    else
        g.drawImage (featheredCut (sheet, retina, *k, cut), target);

    g.setOpacity (1.0f);
}

void ApprovedKeys::paintNarrow (juce::Graphics& g, juce::TextButton& button, const Key& k, bool lit, float opacity,
                                bool retina)
{
    const int scale = retina ? 2 : 1;
    const auto b = button.getBounds().toFloat();
    const juce::Rectangle<float> area (b.getX() - 6.0f, b.getY() - 6.5f, juce::jmax (0.0f, b.getWidth() + 12.0f),
                                       juce::jmax (0.0f, b.getHeight() + 13.0f));

    // Disabled or pressed, the key fades as a whole, as the single image of a full key does.
    juce::Graphics::ScopedSaveState state (g);
    const bool faded = opacity < 1.0f;
    if (faded)
    {
        g.reduceClipRegion (area.getSmallestIntegerContainer());
        g.beginTransparencyLayer (opacity);
    }

    PremiumSkin::slices (g,
                         feathered (retina ? featheredBlankRetina : featheredBlank, KeyGeometry::blankKeyArea, retina),
                         area, 13 * scale, 13.0f);

    g.setColour (button.findColour (lit ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    // The short label where the whole one would be squeezed past legibility.
    const auto font = controlFont (10.5f);
    auto label = button.getButtonText().toUpperCase();
    const auto* shortLabel = button.getProperties().getVarPointer (ControlProperty::shortLabel);
    if (shortLabel != nullptr && 0.9f * font.getStringWidthFloat (label) > b.getWidth() - 10.0f)
        label = shortLabel->toString().toUpperCase();
    g.setFont (font);
    g.drawFittedText (label, button.getBounds().reduced (5, 3), juce::Justification::centred, 1, 0.9f);

    // The key's own lamp, lit in its colour or dark, as its full-width artwork shows it.
    const auto lamp = lampFor (k) * scale;
    g.drawImage (sheetImage (sheetFor (k, lit), retina), (int) (b.getX() + b.getWidth() / 4.0f),
                 (int) (b.getBottom() - 6.0f), (int) (b.getWidth() / 2.0f), KeyGeometry::lampHeight, lamp.getX(),
                 lamp.getY(), lamp.getWidth(), lamp.getHeight());

    if (faded)
        g.endTransparencyLayer();
}

// Works like paint for a combo box: the frame reaches 7 px past the box at the sides and the top
// and 6 at the bottom, so a 100 x 24 box gives 114 x 37.
void ApprovedKeys::paintWell (juce::Graphics& g, juce::ComboBox& box)
{
    if (! box.isVisible() || ! PremiumSkin::flag (box, ControlProperty::approvedWell))
        return;

    const bool retina = doubleResolution (g);
    if (retina)
        ensureRetina();
    const int scale = retina ? 2 : 1;
    // One branch yields a new image and the other a reference, so the result is a temporary whose
    // life this reference extends. Copying an image shares its pixels and costs little.
    const auto& source = inReferenceWindow (box)
        ? (retina ? blankContextRetina : blankContext).getClippedImage (KeyGeometry::wellArea * scale)
        : feathered (retina ? featheredWellRetina : featheredWell, KeyGeometry::wellArea, retina);

    const auto b = box.getBounds().toFloat();
    PremiumSkin::slices (g, source,
                         { b.getX() - 7.0f, b.getY() - 7.0f, juce::jmax (0.0f, b.getWidth() + 14.0f),
                           juce::jmax (0.0f, b.getHeight() + 13.0f) },
                         13 * scale, 13.0f);
}

// Only the cache's validity is tested, not what it holds, so each cache must stay tied to one area
// and one resolution. It is filled on first use and then kept.
const juce::Image& ApprovedKeys::feathered (juce::Image& cache, juce::Rectangle<int> area, bool retina)
{
    if (! cache.isValid())
    {
        const auto& source = retina ? blankContextRetina : blankContext;
        cache = feather (source.getClippedImage (area * (retina ? 2 : 1)), retina ? 2 * featherRadius : featherRadius);
    }
    return cache;
}
