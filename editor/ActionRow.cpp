#include "editor/ActionRow.h"

#include <cmath>

namespace
{
constexpr int keyHeight = 31, gap = 10;
constexpr int loadWidth = 64, safeWidth = 96, matchMinimum = 60;
constexpr int narrowKeys = loadWidth + gap + 110 + gap + safeWidth; // with a Match key of 110
} // namespace

ActionRow ActionRow::lay (int left, int right, int y, int height)
{
    ActionRow row;
    const int span = right - left, yr = y + height / 2 - 15;
    int width = std::max ((int) std::lround (0.64 * span), 340);
    const int room = right - (left + width) - 20;
    if (room > 350)
    {
        const int wr = left + width, w2 = std::min (room, 440);
        row.full = true;
        row.load = { wr + 20, yr, 70, keyHeight };
        row.match = { wr + 90 + (right - wr - w2 + 4) / 2, yr, w2 - 231, keyHeight };
        row.safe = { right - 137, yr, 137, keyHeight };
        row.waveform = { left, y, width, height };
        return row;
    }

    // The waveform gives up width for the keys, down to 300 px.
    width = std::max (std::min (width, span - 20 - narrowKeys), 300);
    const int x = left + width + 20, keysRoom = right - x;
    const bool safe = keysRoom >= narrowKeys;
    const int matchRight = safe ? right - safeWidth - gap : right;
    row.load = { x, yr, loadWidth, keyHeight };
    row.match = { x + loadWidth + gap, yr, std::max (matchRight - x - loadWidth - gap, matchMinimum), keyHeight };
    if (safe)
        row.safe = { right - safeWidth, yr, safeWidth, keyHeight };
    row.waveform = { left, y, width, height };
    return row;
}

SimpleStrip SimpleStrip::lay (int width, int right)
{
    // After the title "PELINQUART / REFERENCE", which starts 54 px in (34 below 1000 px).
    const int x = (width >= 1000 ? 54 : 34) + 176, y = 18, h = 24;
    SimpleStrip strip;
    strip.a = { x, y, 56, h };
    strip.b = { x + 62, y, 56, h };
    strip.load = { x + 124, y, 56, h };
    strip.match = { x + 186, y, 72, h };
    strip.hearing = { x + 272, y, std::max (std::min (right - 12 - (x + 272), 240), 0), h };
    return strip;
}
