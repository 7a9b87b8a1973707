#include "analysis/ReferenceWaveform.h"

#include "look/FontOptions.h"
#include "look/PremiumSkin.h"
#include "processor/ParameterIds.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// The strip's own colours.
const juce::Colour titleColour { 0xffc9d4ce };
const juce::Colour noteColour { 0xff8b9fa3 }; // the time and the placeholder texts
const juce::Colour playedColour { 0xffffa34f };
const juce::Colour unplayedColour { 0xff65818b };
const juce::Colour playheadColour { 0xffd3dfd7 };

// MM:SS, the minutes growing past 59 rather than turning into hours.
juce::String clockText (double seconds)
{
    // Casting a NaN or an infinity to an integer is undefined, so those count as zero, as do
    // negative times. Fractions are dropped: 3725.9 s gives 3725, shown as 62:05.
    const auto whole = std::isfinite (seconds) && seconds > 0.0 ? (juce::int64) seconds : (juce::int64) 0;
    return juce::String (whole / 60).paddedLeft ('0', 2) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
} // namespace

ReferenceWaveform::ReferenceWaveform (ReferenceProcessor& p) : processor (p)
{
    artwork = juce::ImageCache::getFromMemory (BinaryData::wellapproved_png, BinaryData::wellapproved_pngSize);
    slotParameter = processor.parameters.getRawParameterValue (ParameterIds::slot);
    setInterceptsMouseClicks (true, false);
}

ReferenceWaveform::~ReferenceWaveform() = default;

void ReferenceWaveform::refresh()
{
    const int slot = juce::jlimit (0, ReferenceProcessor::numSlots - 1, (int) slotParameter->load());
    size_t overviewSize = 0; // the publication tells more
    auto m = processor.modelWithoutOverview (slot, overviewSize);

    // Keyed on the publication, not the path: a file re-bounced and reloaded from the same path
    // within one tick brings a new overview and duration.
    bool changed = false;
    if (m.publication != shown.publication || m.loading != shown.loading || m.file != shown.file)
    {
        shown = processor.model (slot);
        changed = true;
    }
    else
    {
        // What can change without a reload.
        changed = m.section != shown.section || m.loop != shown.loop || m.message != shown.message
            || ! sameSections (m.sections, shown.sections);
        shown.section = m.section;
        shown.sections = m.sections;
        shown.loop = m.loop;
        shown.message = m.message;
    }

    // The play position moves the played columns, the cursor and the clock a step at a time.
    const auto look = playedLook();
    if (changed || ! (look == paintedLook))
    {
        paintedLook = look;
        repaint();
    }
}

bool ReferenceWaveform::sameSections (const std::array<ReferenceProcessor::Section, ReferenceProcessor::numSections>& a,
                                      const std::array<ReferenceProcessor::Section, ReferenceProcessor::numSections>& b)
{
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].name != b[k].name || a[k].start != b[k].start || a[k].end != b[k].end)
            return false;
    return true;
}

float ReferenceWaveform::captionWidth() const
{
    const float w = (float) getWidth();
    return juce::jmin (w, juce::jmax (captionMinimum, juce::jmin (0.55f * w, isSmall() ? 190.0f : 245.0f)));
}

void ReferenceWaveform::setCaptionMinimum (float x)
{
    if (x == captionMinimum)
        return;
    captionMinimum = x;
    repaint();
}

juce::Rectangle<float> ReferenceWaveform::waveArea() const
{
    const auto bounds = getLocalBounds().toFloat();
    const float caption = captionWidth();
    return { bounds.getX() + caption + 12.0f, bounds.getY() + 10.0f,
             juce::jmax (0.0f, bounds.getWidth() - caption - 24.0f), juce::jmax (0.0f, bounds.getHeight() - 20.0f) };
}

// What the play position changes on screen: the played columns, the cursor's column and the
// clock's whole seconds.
ReferenceWaveform::PlayedLook ReferenceWaveform::playedLook() const
{
    const double position = processor.referencePosition.load();
    const double progress = shown.duration > 0.0 ? juce::jlimit (0.0, 1.0, position / shown.duration) : 0.0;
    const auto wave = waveArea();
    const int columns = juce::jmax (1, (int) wave.getWidth());
    const int played = (int) std::ceil (progress * columns);
    const int cursorX = juce::roundToInt (progress * wave.getWidth() + wave.getX());
    const auto seconds = std::isfinite (position) && position > 0.0 ? (juce::int64) position : (juce::int64) 0;
    return { played, cursorX, seconds };
}

void ReferenceWaveform::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    paintArtwork (g, bounds);
    paintCaption (g, bounds, captionWidth(), isSmall());

    const auto wave = waveArea();
    g.setFont (uiFont (10.0f));
    g.setColour (noteColour);
    if (shown.loading)
    {
        g.drawText (juce::String (juce::CharPointer_UTF8 ("Loading reference\xe2\x80\xa6")), wave,
                    juce::Justification::centred);
        return;
    }
    if (shown.overview.empty())
    {
        g.drawText ("Reference waveform", wave, juce::Justification::centred);
        return;
    }

    const double position = processor.referencePosition.load();
    const double progress = shown.duration > 0.0 ? juce::jlimit (0.0, 1.0, position / shown.duration) : 0.0;
    paintOverview (g, wave, progress);
    if (shown.duration > 0.0)
        paintMarks (g, wave, progress);
}

juce::Rectangle<float> ReferenceWaveform::overviewArea() const
{
    return waveArea();
}

double ReferenceWaveform::timeAt (float x) const
{
    const auto wave = overviewArea();
    const double t = wave.getWidth() > 0.0f ? (x - wave.getX()) / wave.getWidth() : 0.0;
    return juce::jlimit (0.0, 1.0, t) * shown.duration;
}

juce::String ReferenceWaveform::preciseTime (double seconds)
{
    const auto hundredths = (juce::int64) std::llround (juce::jmax (0.0, seconds) * 100.0);
    return juce::String (hundredths / 6000) + ":" + juce::String ((hundredths / 100) % 60).paddedLeft ('0', 2) + "."
        + juce::String (hundredths % 100).paddedLeft ('0', 2);
}

//==============================================================================
// Mouse

bool ReferenceWaveform::hitTest (int x, int y)
{
    return shown.duration > 0.0 && ! shown.loading && overviewArea().contains ((float) x, (float) y);
}

void ReferenceWaveform::mouseDown (const juce::MouseEvent& e)
{
    drag = Drag::none;
    moved = false;
    if (shown.duration <= 0.0 || shown.loading || ! overviewArea().contains (e.position))
        return;
    const int slot = juce::jlimit (0, ReferenceProcessor::numSlots - 1, (int) slotParameter->load());
    const double t = timeAt (e.position.x);
    if (e.mods.isAltDown() || e.mods.isCommandDown() || e.mods.isCtrlDown())
    {
        processor.setOffset (slot, processor.hostPosition.load() - t);
        if (onAligned)
            onAligned (slot);
        return;
    }
    if (shown.section < 0 || shown.section >= (int) shown.sections.size())
    {
        if (onRefused)
            onRefused ("Select a named section first, then drag across the waveform.");
        return;
    }
    const auto& section = shown.sections[(size_t) shown.section];
    const bool inside = section.end > section.start && t >= section.start && t <= section.end;
    drag = inside ? Drag::move : Drag::set;
    anchor = t;
    grab = t - section.start;
    dragged = { section.start, section.end };
}

void ReferenceWaveform::mouseDrag (const juce::MouseEvent& e)
{
    if (drag == Drag::none || e.getDistanceFromDragStart() < 3)
        return;
    moved = true;
    const double t = timeAt (e.position.x);
    if (drag == Drag::set)
        dragged = { juce::jmin (anchor, t), juce::jmax (anchor, t) };
    else
    {
        const double length = dragged.getLength();
        const double start = juce::jlimit (0.0, juce::jmax (0.0, shown.duration - length), t - grab);
        dragged = { start, start + length };
    }
    repaint();
}

// The section changes once, on release: the loop it plays (with Loop on) does not wander while
// the pointer does.
void ReferenceWaveform::mouseUp (const juce::MouseEvent&)
{
    const auto done = drag;
    drag = Drag::none;
    if (done == Drag::none || ! moved || dragged.getLength() <= 0.0)
    {
        repaint();
        return;
    }
    const int slot = juce::jlimit (0, ReferenceProcessor::numSlots - 1, (int) slotParameter->load());
    const int index = shown.section;
    processor.editSection (slot, index, dragged.getStart(), dragged.getEnd(), shown.sections[(size_t) index].name);
    shown.sections[(size_t) index].start = dragged.getStart();
    shown.sections[(size_t) index].end = dragged.getEnd();
    if (onSectionSet)
        onSectionSet (slot, index);
    repaint();
}

void ReferenceWaveform::paintArtwork (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    // Nine-sliced once per size and display scale: resampling the large artwork is most of
    // what a paint would cost otherwise, and the view repaints at the timer's rate.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = juce::roundToInt (bounds.getWidth() * scale),
              height = juce::roundToInt (bounds.getHeight() * scale);
    if (width <= 0 || height <= 0)
        return;
    if (backdrop.getWidth() != width || backdrop.getHeight() != height)
    {
        // Cleared to transparent, so that whatever lies beneath shows where the artwork doesn't
        // cover.
        backdrop = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics art (backdrop);
        art.addTransform (juce::AffineTransform::scale (scale));
        // Drawn from the image's own origin; the strip's position is added when the image is
        // placed.
        PremiumSkin::slices (art, artwork, bounds.withZeroOrigin(), 20, 10.0f);
    }
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / scale).translated (bounds.getPosition()));
}

void ReferenceWaveform::paintCaption (juce::Graphics& g, juce::Rectangle<float> bounds, float captionWidth,
                                      bool small) const
{
    const float headerOffset = small ? 38.0f : 56.0f;
    // The title takes its height first and the time gets what is left: a strip 80 high has 24
    // below the header, 19 for the title and 5 for the time.
    const float below = juce::jmax (bounds.getHeight() - headerOffset, 0.0f);
    const float titleHeight = juce::jmin (below, 19.0f);
    const float textWidth = juce::jmax (captionWidth - 24.0f, 0.0f);
    const float x = bounds.getX() + 12.0f, y = bounds.getY() + headerOffset;

    const auto title = shown.file.getFullPathName().isNotEmpty() ? shown.file.getFileNameWithoutExtension()
                                                                 : juce::String ("Load or drop a reference");
    g.setFont (uiFont (12.0f));
    g.setColour (titleColour);
    g.drawFittedText (title, juce::Rectangle<float> (x, y, textWidth, titleHeight).toNearestInt(),
                      juce::Justification::centredLeft, 1);

    if (small)
        return;

    const auto time = clockText (processor.referencePosition.load()) + " / " + clockText (shown.duration);
    g.setFont (uiFont (10.0f));
    g.setColour (noteColour);
    g.drawText (
        time,
        juce::Rectangle<float> (x, y + titleHeight, textWidth, juce::jmin (below - titleHeight, 18.0f)).toNearestInt(),
        juce::Justification::centredLeft, true);
}

void ReferenceWaveform::paintOverview (juce::Graphics& g, juce::Rectangle<float> wave, double progress) const
{
    const int columns = juce::jmax (1, (int) wave.getWidth());
    const int n = (int) shown.overview.size();
    const float centre = wave.getY() + wave.getHeight() * 0.5f;
    const float scale = wave.getHeight() * 0.47f;

    // Mirrors the colour set below, so that setColour runs again only where played turns to
    // unplayed.
    bool playedNow = true;
    g.setColour (playedColour);
    for (int k = 0; k < columns; ++k)
    {
        // The overview points under this column: one or more, never none.
        const int j0 = (int) ((double) k / columns * n);
        // With 1000 points in 300 columns, column 1 takes points 3 to 5. With 100 points, columns
        // 0 to 2 all repeat point 0.
        const int j1 = juce::jmin (n, juce::jmax (j0 + 1, (int) ((double) (k + 1) / columns * n)));
        float peak = 0.0f;
        for (int j = j0; j < j1; ++j)
            peak = juce::jmax (peak, shown.overview[(size_t) j]);

        const bool played = (double) k / columns < progress;
        if (played != playedNow)
        {
            playedNow = played;
            g.setColour (played ? playedColour : unplayedColour);
        }
        // Peaks above 1 are cut, so that a bar spans at most 94% of the height.
        const float half = juce::jmin (peak, 1.0f) * scale;
        g.drawVerticalLine (juce::roundToInt ((float) k + wave.getX()), centre - half, centre + half);
    }
}

void ReferenceWaveform::paintMarks (juce::Graphics& g, juce::Rectangle<float> wave, double progress) const
{
    g.setColour (playheadColour);
    g.drawVerticalLine (juce::roundToInt (progress * wave.getWidth() + wave.getX()), wave.getY(), wave.getBottom());

    if (shown.section < 0 || shown.section >= (int) shown.sections.size())
        return;

    // A section without a length stands for the whole file; a drag shows the span it sets.
    const auto& section = shown.sections[(size_t) shown.section];
    const bool dragging = drag != Drag::none && moved;
    const bool hasLength = section.end > section.start;
    const double start = dragging ? dragged.getStart() : hasLength ? section.start : 0.0;
    const double end = dragging ? dragged.getEnd() : hasLength ? section.end : shown.duration;
    const auto x = (float) (start / shown.duration * wave.getWidth()) + wave.getX();
    const auto width = (float) juce::jmax (0.0, (end - start) / shown.duration * wave.getWidth());
    g.setColour (playedColour.withAlpha (0.18f));
    g.fillRect (juce::Rectangle<float> (x, wave.getY(), width, wave.getHeight()));
}
