#include "editor/ReferenceEditor.h"

#include "editor/ActionRow.h"

#include "look/ControlProperties.h"
#include "look/FontOptions.h"

#include <BinaryData.h>

#include <cmath>

// The main view's layout, detailed and simple. All numbers are pixels; integer arithmetic
// truncates toward zero.

void ReferenceEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const bool simple = processor.simpleView.load();

    // A fitted size is never stored: the host project keeps the user's own size.
    if (ready && ! fitted && ! pendingFit.active)
        storeSize ({ W, H });
    declareLimits();

    background = {}; // the size or the view changed
    repaint();       // and so may everything the window shows (the tick repaints only what changes)
    const int m = W >= 1000 ? 46 : 24;
    if ((double) W > 2.75 * H && ! widePanelImage.isValid())
        widePanelImage =
            juce::ImageCache::getFromMemory (BinaryData::panelwideapproved_png, BinaryData::panelwideapproved_pngSize);

    const int hb = H < 480 ? 62 : 109;
    const int t = simple ? 58 : hb;
    const int r = simple ? 28 : H < 480 ? 149 : 220;
    const int ch = juce::jmax (H - t - r, 90);
    const int cw = W - 2 * m;
    const int mw = W >= 1100 ? 260 : 240;
    contentArea = { m, t, cw, ch };
    meters.setBounds (m + cw - mw, t, mw, ch);
    spectrum.setBounds (m, t, juce::jmax (cw - mw, 0), ch);

    layoutHeaderLinks (simple, W, H, m);
    showDetailedControls (! simple);
    if (simple)
        layoutSimpleStrip (W, m);
    else
        layoutDetailed (W, H, m, hb, t, ch, cw);
    layoutPlotKeys();
    finishLayout();
}

void ReferenceEditor::layoutHeaderLinks (bool simple, int W, int H, int m)
{
    // The label names the view a click leads to, while the toggle state tells which view is on
    // now.
    simpleButton.setButtonText (simple ? "Detailed" : "Simple");
    simpleButton.setTooltip (simple ? "Return to the detailed view" : "Show only the spectrum and meters");
    simpleButton.setToggleState (simple, juce::dontSendNotification);
    for (auto* link : { &simpleButton, &fitButton })
    {
        link->getProperties().set (ControlProperty::textOnly, simple);
        link->getProperties().set (ControlProperty::headerLink, simple);
    }

    const int y = H >= 480 ? 46 : 14;
    const int R = W - m;
    if (simple)
    {
        simpleButton.setBounds (R - 220, 18, 80, 24);
        fitButton.setBounds (R - 122, 18, 60, 24);
        cog.setBounds (R - 34, 18, 24, 24);
    }
    else
    {
        simpleButton.setBounds (R - 232, y, 92, 31);
        fitButton.setBounds (R - 128, y, 70, 31);
        cog.setBounds (R - 35, y - 1, 32, 32);
    }
}

void ReferenceEditor::showDetailedControls (bool visible)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &presetBox, &saveButton, &previousPresetButton, &nextPresetButton, &stereoButton, &monoButton,
             &sidesButton, &waveform, &safeButton, &resetMetersButton, &stereoViewButton, &midSideViewButton })
        c->setVisible (visible);
    for (auto& b : bandButtons)
        b.setVisible (visible);
    for (auto& card : cards)
        card.slot.setVisible (visible);
}

void ReferenceEditor::layoutSimpleStrip (int W, int m)
{
    // The main actions stay in the simple view, as narrow keys in the title strip.
    const auto strip = SimpleStrip::lay (W, W - m - 220);
    aButton.setBounds (strip.a);
    bButton.setBounds (strip.b);
    loadButton.setBounds (strip.load);
    matchButton.setBounds (strip.match);
    hearingArea = strip.hearing;
    for (auto* key : { &aButton, &bButton, &loadButton, &matchButton })
        key->setVisible (true);
}

// Needs the spectrum and meter bounds that resized() has just set. In this view hb equals t, so
// the two view keys sit 11 px below the spectrum's top edge.
void ReferenceEditor::layoutDetailed (int W, int H, int m, int hb, int t, int ch, int cw)
{
    const int y = H >= 480 ? 46 : 14;
    layoutHeaderKeys (W, y);

    const auto sb = spectrum.getBounds();
    stereoViewButton.setBounds (sb.getRight() - 144, hb + 11, 66, 24);
    midSideViewButton.setBounds (sb.getRight() - 78, hb + 11, 62, 24);
    // Raised above the spectrum they lie on; false leaves the keyboard focus where it is.
    stereoViewButton.toFront (false);
    midSideViewButton.toFront (false);

    bandButtons[4].setButtonText (W < 1000 ? "PRES" : "PRESENCE");
    layoutBandRow (m, t + ch + 17);
    layoutWaveformRow (H, m, t, ch, cw);
}

// The plot's own keys: in a row under the view keys, between the spectrum's header and its plot,
// the difference trace with its smoothing and scale on the left and Freeze, Hold and Reset on the
// right. A spectrum too short for that row has them in its header, left of the view keys, where
// it is wide enough to keep them clear of the legends; else the difference key alone takes the
// place of its legend there, and the rest stay on the settings pages.
void ReferenceEditor::layoutPlotKeys()
{
    const auto sb = spectrum.getBounds();
    const bool row = sb.getHeight() >= 230;
    constexpr int legendsEnd = 522, keysWidth = 348, viewKeys = 150;
    plotKeysFit = row ? sb.getWidth() >= 420 : sb.getWidth() >= legendsEnd + keysWidth + viewKeys;
    const int y = row ? sb.getY() + 38 : sb.getY() + 13, h = 20;
    auto width = [this] (juce::TextButton* key) {
        return key == &differenceKey                      ? 46
            : key == &plotFreezeKey                       ? 58
            : key == &plotHoldKey || key == &plotResetKey ? 50
                                                          : 62;
    };
    int x = row ? sb.getRight() - 16 : sb.getRight() - viewKeys;
    for (auto* key : { &plotResetKey, &plotHoldKey, &plotFreezeKey })
    {
        x -= width (key);
        key->setBounds (x, y, width (key), h);
        x -= 4;
    }
    if (row)
        x = sb.getX() + 48;
    else if (plotKeysFit)
        x -= 8 + width (&differenceKey) + width (&differenceSmoothingKey) + width (&differenceRangeKey) + 8;
    else
        x = sb.getRight() - viewKeys - width (&differenceKey);
    for (auto* key : { &differenceKey, &differenceSmoothingKey, &differenceRangeKey })
    {
        key->setBounds (x, y, width (key), h);
        x += width (key) + 4;
    }
    spectrum.setLegendsEnd (plotKeysFit ? 0 : differenceKey.getX() - sb.getX() - 4);
    for (auto* key : plotKeys())
        key->toFront (false);
    refreshPlotKeys();
}

void ReferenceEditor::layoutHeaderKeys (int W, int y)
{
    int wx = 334, ww = 120;
    if (W >= 1450)
    {
        aButton.setBounds (315, y, 100, 31);
        bButton.setBounds (420, y, 138, 31);
        saveButton.setBounds (924, y, 62, 31);
        wx = 632;
        ww = 246;
    }
    else if (W >= 1000)
    {
        wx = 476;
        // The well grows with the window until W = 1034 and stays at 180 px from there. At W =
        // 1000 it is 146 wide and ends at 622, and Save follows 12 px later at 634.
        ww = juce::jmin (W - 854, 180);
        aButton.setBounds (234, y, 90, 31);
        bButton.setBounds (332, y, 120, 31);
        saveButton.setBounds (ww + 488, y, 54, 31);
    }
    else
    {
        aButton.setBounds (154, y, 64, 31);
        bButton.setBounds (226, y, 92, 31);
    }

    // Below 1000 px the preset well, Save and the arrows give way to the A/B keys.
    const bool well = W >= 1000;
    presetBox.setVisible (well);
    saveButton.setVisible (well);
    presetBox.setBounds (wx, y, ww, 31);
    presetBox.getProperties().set (ControlProperty::presetWell, ww >= 220);

    // The middle layout caps ww at 180, so the arrows appear from 1450 px on, where ww is 246.
    const bool arrows = well && ww >= 220;
    previousPresetButton.setVisible (arrows);
    nextPresetButton.setVisible (arrows);
    previousPresetButton.setBounds (wx - 30, y + 1, 26, 29);
    nextPresetButton.setBounds (wx + ww + 4, y + 1, 26, 29);
    previousPresetButton.toFront (false);
    nextPresetButton.toFront (false);

    // The last mode key ends at 1017 + 2 * 92 + 76 = 1277. At W = 1560 the Detailed/Simple key
    // starts at 1560 - 46 - 232 = 1282, so a lower threshold would make them collide.
    const bool modes = W >= 1560;
    int x = 1017;
    for (auto* key : { &stereoButton, &monoButton, &sidesButton })
    {
        key->setVisible (modes);
        key->setBounds (x, y, 76, 31);
        x += 92;
    }
}

void ReferenceEditor::layoutBandRow (int m, int yb)
{
    const int sw = spectrum.getWidth();
    // Seven keys with six 12 px gaps. At sw = 436 the formula gives 364 / 7 = 52, the same as the
    // fixed width below it, so the size does not jump there.
    const int bw = sw >= 436 ? juce::jmin ((sw - 72) / 7, 155) : 52;
    // Key 6 takes the left end; keys 0 to 5 follow it to the right.
    bandButtons[6].setBounds (m, yb, bw, 31);
    for (int k = 0; k < 6; ++k)
    {
        // Spread so that "AIR" ends at the spectrum's right edge.
        const int x = m + (int) std::floor ((double) (k + 1) * (double) (sw - bw) / 6.0 + 0.5);
        bandButtons[(size_t) k].setBounds (x, yb, bw, 31);
    }
    const auto mb = meters.getBounds();
    resetMetersButton.setBounds (mb.getX() + mb.getWidth() / 2 - 70, yb, 140, 31);
}

void ReferenceEditor::layoutWaveformRow (int H, int m, int t, int ch, int cw)
{
    const bool tall = H >= 480;
    const int wh = tall ? 104 : 56;
    // Compact height: the meters reach down beside the row, which takes the spectrum's width.
    const int right = tall ? m + cw : m + spectrum.getWidth();
    const auto row = ActionRow::lay (m, right, t + ch + 69, wh);
    waveform.setBounds (row.waveform);

    const int kw = tall ? 64 : 49;
    const int ky = t + ch + 77 + (tall ? 8 : 0);
    for (int k = 0; k < ReferenceProcessor::numSlots; ++k)
    {
        cards[(size_t) k].slot.setBounds (m + 16 + k * (kw + 12), ky, kw, 31);
        cards[(size_t) k].slot.toFront (false);
    }
    waveform.setCaptionMinimum ((float) (cards.back().slot.getRight() + 4 - waveform.getX()));

    loadButton.setBounds (row.load);
    matchButton.setBounds (row.match);
    safeButton.setBounds (row.safe);
    for (auto* key : { &aButton, &bButton, &loadButton, &matchButton })
        key->setVisible (true);
    safeButton.setVisible (! row.safe.isEmpty());

    statusLabel.setBounds (m + 12, waveform.getBottom() + 4, cw - 24, 24);

    if (! tall)
    {
        const auto mb = meters.getBounds();
        meters.setBounds (mb.getX(), mb.getY(), mb.getWidth(), juce::jmax (H - t, 56) - 56);
        resetMetersButton.setBounds (mb.getX() + mb.getWidth() / 2 - 70, H - 44, 140, 31);
    }
}

void ReferenceEditor::finishLayout()
{
    // Button texts may have changed: a key gains or loses its artwork with its label.
    for (auto* button : directTextButtons())
        ApprovedKeys::attach (*button);
    artLayer.setBounds (getLocalBounds());
    artLayer.toFront (false);
    if (overlay != nullptr)
    {
        overlay->setBounds (getLocalBounds());
        if (overlay->isVisible())
            overlay->toFront (false);
        size_t overviewSize = 0;
        refreshStatusRow (processor.modelWithoutOverview (currentSlot(), overviewSize));
    }
}
