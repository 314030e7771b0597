// SPDX-License-Identifier: MIT
#include "theme/hct.h"

#include "theme/cam16.h"
#include "theme/colormath.h"

#include <cmath>
#include <optional>

namespace quillory {

namespace {

using colormath::Vec3;

// Linear RGB of the colour with this hue and chroma whose luminance is targetY.
// Luminance grows with CAM16 lightness J at a fixed hue and chroma, except close
// to J = 0, where a chroma too large for so dark a colour makes it swing. The
// colour sought is the largest root, so the search walks down from the top until
// it passes below the target, then narrows the bracket (Illinois' variant of
// regula falsi: bisection's safety with close to Newton's speed).
Vec3 linearRgbAtLuminance(double hue, double chroma, double targetY)
{
    auto yAt = [&](double j) { return Cam16::xyzFromJch(j, chroma, hue)[1] - targetY; };
    double hi = 100.0;
    double fHi = yAt(hi);
    while (fHi < 0.0 && hi < 1000.0) {
        hi *= 1.5;
        fHi = yAt(hi);
    }
    double lo = hi;
    double fLo = fHi;
    while (fLo >= 0.0 && lo > 1e-9) {
        hi = lo;
        fHi = fLo;
        lo *= 0.75;
        fLo = yAt(lo);
    }
    int side = 0;
    double j = hi;
    for (int i = 0; i < 100 && hi - lo > 1e-12; ++i) {
        j = (lo * fHi - hi * fLo) / (fHi - fLo);
        if (!(j > lo && j < hi))
            j = 0.5 * (lo + hi);
        const double f = yAt(j);
        if (std::fabs(f) < 1e-11)
            break;
        if (f < 0.0) {
            lo = j;
            fLo = f;
            if (side == -1)
                fHi *= 0.5;
            side = -1;
        } else {
            hi = j;
            fHi = f;
            if (side == 1)
                fLo *= 0.5;
            side = 1;
        }
    }
    return colormath::linearRgbFromXyz(Cam16::xyzFromJch(j, chroma, hue));
}

// The conversions leave rounding noise of about 1e-7 on a component that should be
// 0; the last hundredth of a unit over the top still rounds to 255.
bool inGamut(const Vec3 &linear, double overTop)
{
    for (double component : linear) {
        if (component < -1e-5 || component > 100.0 + overTop)
            return false;
    }
    return true;
}

QRgb solve(double hue, double chroma, double tone)
{
    if (chroma < 1e-4 || tone < 1e-4 || tone > 99.9999) {
        const int grey = colormath::delinearized(colormath::yFromLstar(tone));
        return qRgb(grey, grey, grey);
    }
    hue = colormath::sanitizedDegrees(hue);
    const double targetY = colormath::yFromLstar(tone);
    const Vec3 wished = linearRgbAtLuminance(hue, chroma, targetY);
    if (inGamut(wished, 0.01))
        return colormath::rgbFromLinearRgb(wished);

    // Too much chroma for sRGB at this hue and tone: the most there is lies on the
    // surface of the RGB cube. Grey (chroma 0) is always inside, so narrow down
    // between the two.
    double inside = 0.0;
    double outside = chroma;
    std::optional<Vec3> best;
    while (outside - inside > 1e-7) {
        const double middle = 0.5 * (inside + outside);
        const Vec3 linear = linearRgbAtLuminance(hue, middle, targetY);
        if (inGamut(linear, 0.0)) {
            inside = middle;
            best = linear;
        } else {
            outside = middle;
        }
    }
    return best ? colormath::rgbFromLinearRgb(*best) : solve(hue, 0.0, tone);
}

} // namespace

Hct::Hct(QRgb rgb) : m_rgb(qRgb(qRed(rgb), qGreen(rgb), qBlue(rgb)))
{
    const Cam16 cam = Cam16::fromRgb(m_rgb);
    m_hue = cam.hue();
    m_chroma = cam.chroma();
    m_tone = colormath::lstarFromY(colormath::xyzFromRgb(m_rgb)[1]);
}

Hct Hct::fromColor(const QColor &color)
{
    return Hct(color.rgb());
}

Hct Hct::fromHct(double hue, double chroma, double tone)
{
    return Hct(solve(hue, chroma, tone));
}

} // namespace quillory
