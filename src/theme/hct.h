// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

namespace quillory {

// A colour as hue and chroma (CAM16) with tone (CIE L*): the space in which
// Material colour schemes are built. Tone alone decides contrast, so hue and
// chroma can change without changing how legible a pair of colours is.
class Hct
{
public:
    static Hct fromColor(const QColor &color);
    // The sRGB colour nearest to the wish: the exact hue and tone, with the chroma
    // asked for, or the most chroma sRGB has at that hue and tone when it has less.
    static Hct fromHct(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QColor color() const { return QColor::fromRgb(m_rgb); }
    QRgb rgb() const { return m_rgb; }

private:
    explicit Hct(QRgb rgb);

    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    QRgb m_rgb = 0;
};

} // namespace quillory
