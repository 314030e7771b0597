// SPDX-License-Identifier: MIT
#include "theme/colormath.h"

#include <algorithm>
#include <cmath>

namespace quillory::colormath {

namespace {

// sRGB primaries with the D65 white point, as CAM16's reference conditions assume.
constexpr double kRgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
// Used by linearRgbFromXyz. Its Y row pairs with the 0.2126/0.7152/0.0722 row above.
constexpr double kXyzToRgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
};

// CIE L* constants: the cube-root branch applies above kEpsilon and the linear branch below it,
// and the two meet there.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// Inverse of labF. For L* 50: ft = 66/116 ≈ 0.569, cubed ≈ 0.184 > kEpsilon, so Y ≈ 18.4.
double labInvF(double ft)
{
    const double cubed = ft * ft * ft;
    return cubed > kEpsilon ? cubed : (116.0 * ft - 16.0) / kKappa;
}

} // namespace

// sRGB decoding of 0..255 into linear 0..100: 255 gives 100, and values at or below the threshold
// use the linear segment.
double linearized(int component)
{
    const double normalized = component / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::round(encoded * 255.0)), 0, 255);
}

// The alpha of rgb is ignored. White (255, 255, 255) gives Y = 0.2126·100 + 0.7152·100 +
// 0.0722·100 = 100.
Vec3 xyzFromRgb(QRgb rgb)
{
    const Vec3 linear = {linearized(qRed(rgb)), linearized(qGreen(rgb)), linearized(qBlue(rgb))};
    Vec3 xyz{};
    for (int row = 0; row < 3; ++row)
        xyz[row] =
            kRgbToXyz[row][0] * linear[0] + kRgbToXyz[row][1] * linear[1] + kRgbToXyz[row][2] * linear[2];
    return xyz;
}

// No clamping: an XYZ outside sRGB gives components below 0 or above 100.
Vec3 linearRgbFromXyz(const Vec3 &xyz)
{
    Vec3 linear{};
    for (int row = 0; row < 3; ++row)
        linear[row] = kXyzToRgb[row][0] * xyz[0] + kXyzToRgb[row][1] * xyz[1] + kXyzToRgb[row][2] * xyz[2];
    return linear;
}

// delinearized clamps each channel, and qRgb makes the result opaque.
QRgb rgbFromLinearRgb(const Vec3 &linear)
{
    return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

// fmod keeps the sign of its argument, so -30 becomes 330 and 725 becomes 5.
double sanitizedDegrees(double degrees)
{
    const double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

} // namespace quillory::colormath
