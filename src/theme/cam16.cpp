// SPDX-License-Identifier: MIT
#include "theme/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillory {

namespace {

using colormath::Vec3;

// Cone responses (the CAM16 matrix) from XYZ and back.
constexpr double kXyzToCone[3][3] = {
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
};
// Used only by xyzFromJch, as its last step, to turn the recovered cone responses back into XYZ.
constexpr double kConeToXyz[3][3] = {
    {1.86206786, -1.01125463, 0.14918677},
    {0.38752654, 0.62144744, -0.00897398},
    {-0.01584150, -0.03412294, 1.04996444},
};

// Matrix times column vector: each component of the result is one row of m dotted with v.
Vec3 multiply(const double (&m)[3][3], const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The constants of the fixed viewing conditions. standard() derives every field from the white
// point, the adapting luminance, the background L* and the surround, and the conversions below
// only read them.
struct ViewingConditions
{
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    Vec3 rgbD{};
    double fl = 0;
    double flRoot = 0;
    double z = 0;

    // With surround 2.0, f = 0.8 + 0.2 = 1.0, so c = lerp(0.59, 0.69, 1.0) = 0.69 and nc = 1.0.
    static ViewingConditions standard()
    {
        const Vec3 white = {95.047, 100.0, 108.883};
        const double adaptingLuminance = 200.0 / std::numbers::pi * colormath::yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;

        ViewingConditions vc;
        const Vec3 coneWhite = multiply(kXyzToCone, white);
        const double f = 0.8 + surround / 10.0;
        vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        // Degree of adaptation, clamped to [0, 1] on the next line.
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = d > 1.0 ? 1.0 : (d < 0.0 ? 0.0 : d);
        vc.nc = f;
        for (int i = 0; i < 3; ++i)
            vc.rgbD[i] = d * (100.0 / coneWhite[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        vc.flRoot = std::pow(vc.fl, 0.25);
        // yFromLstar(50) is about 18.42, so n is about 0.184, and z and nbb follow from it.
        vc.n = colormath::yFromLstar(backgroundLstar) / white[1];
        vc.z = 1.48 + std::sqrt(vc.n);
        vc.nbb = 0.725 / std::pow(vc.n, 0.2);
        vc.ncb = vc.nbb;
        Vec3 adapted{};
        for (int i = 0; i < 3; ++i) {
            // The same compression fromXyz applies, here to the white, so aw is the achromatic
            // response of the white itself.
            const double factor = std::pow(vc.fl * vc.rgbD[i] * coneWhite[i] / 100.0, 0.42);
            adapted[i] = 400.0 * factor / (factor + 27.13);
        }
        vc.aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * vc.nbb;
        return vc;
    }
};

// Computed once, on the first call, and shared by every conversion after that.
const ViewingConditions &conditions()
{
    static const ViewingConditions vc = ViewingConditions::standard();
    return vc;
}

} // namespace

Cam16 Cam16::fromRgb(QRgb rgb)
{
    return fromXyz(colormath::xyzFromRgb(rgb));
}

// Discounts and compresses the cone responses, takes the opponent pair (a, b) for hue, and builds
// lightness from the achromatic response relative to aw. For the white point itself, ac equals aw,
// so j is 100.
Cam16 Cam16::fromXyz(const Vec3 &xyz)
{
    const ViewingConditions &vc = conditions();
    const Vec3 cone = multiply(kXyzToCone, xyz);
    Vec3 response{};
    for (int i = 0; i < 3; ++i) {
        const double discounted = vc.rgbD[i] * cone[i];
        const double factor = std::pow(vc.fl * std::fabs(discounted) / 100.0, 0.42);
        // copysign keeps negative cone responses negative, so colours outside the spectral locus
        // still convert.
        response[i] = std::copysign(400.0 * factor / (factor + 27.13), discounted);
    }
    const double a = (11.0 * response[0] - 12.0 * response[1] + response[2]) / 11.0;
    const double b = (response[0] + response[1] - 2.0 * response[2]) / 9.0;
    const double u = (20.0 * response[0] + 20.0 * response[1] + 21.0 * response[2]) / 20.0;
    const double p2 = (40.0 * response[0] + 20.0 * response[1] + response[2]) / 20.0;

    // atan2 gives -180..180; sanitizedDegrees wraps it into [0, 360).
    const double hue = colormath::sanitizedDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    // Chroma grows with the square root of lightness: the same alpha gives half the chroma at j 25
    // as at j 100.
    const double chroma = alpha * std::sqrt(j / 100.0);
    return Cam16(hue, chroma, j);
}

// Runs fromXyz backwards: lightness gives the achromatic response, chroma and hue give the
// opponent pair, and those give the compressed cone responses.
Vec3 Cam16::xyzFromJch(double j, double chroma, double hue)
{
    const ViewingConditions &vc = conditions();
    // Zero chroma or zero lightness means no colourfulness, and the check keeps j = 0 from
    // dividing by zero.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hueRadians = hue * std::numbers::pi / 180.0;
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    // Solves for the magnitude of (a, b) from t and the hue, because t itself depends on a, b and
    // the cone responses.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const Vec3 response = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                           (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                           (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 cone{};
    for (int i = 0; i < 3; ++i) {
        const double magnitude = std::fabs(response[i]);
        // A magnitude of 400 or more would make the base zero or negative. The clamp then gives a
        // zero cone response instead of a NaN from pow. Dividing by rgbD undoes the discount.
        const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
        cone[i] = std::copysign(100.0 / vc.fl * std::pow(base, 1.0 / 0.42), response[i]) / vc.rgbD[i];
    }
    return multiply(kConeToXyz, cone);
}

} // namespace quillory
