// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

namespace quillory {

// One hue at one chroma, at every tone from black (0) to white (100). Where sRGB
// cannot reach the chroma at a tone, that tone gets the most it has.
class TonalPalette
{
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}

    QColor tone(double tone) const;
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue;
    double m_chroma;
};

} // namespace quillory
