// SPDX-License-Identifier: MIT
#pragma once

#include "theme/colormath.h"

#include <QRgb>

namespace quillory {

// A colour's appearance in the CAM16 model under fixed viewing conditions: sRGB
// white (D65) on a mid-grey (L* 50) background in an average surround, lit at
// about 200 / pi * Y(L* 50) cd/m2. Hue and chroma from here are the first two
// coordinates of HCT.
class Cam16
{
public:
    static Cam16 fromRgb(QRgb rgb);
    static Cam16 fromXyz(const colormath::Vec3 &xyz);
    // The XYZ (0..100) of the colour with lightness j, chroma and hue (degrees)
    // under the same conditions. The result may lie outside sRGB.
    static colormath::Vec3 xyzFromJch(double j, double chroma, double hue);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double j() const { return m_j; }

private:
    Cam16(double hue, double chroma, double j) : m_hue(hue), m_chroma(chroma), m_j(j) {}

    double m_hue;
    double m_chroma;
    double m_j;
};

} // namespace quillory
