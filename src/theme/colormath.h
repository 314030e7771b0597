// SPDX-License-Identifier: MIT
#pragma once

#include <QRgb>

#include <array>

namespace quillory {

// Conversions between sRGB, linear RGB, CIE XYZ and CIE L* shared by the colour
// model classes. Linear RGB and XYZ are on a 0..100 scale (Y of white is 100).
namespace colormath {

using Vec3 = std::array<double, 3>;

// One 0..255 sRGB component on the linear 0..100 scale.
double linearized(int component);
// One linear 0..100 component as a rounded, clamped 0..255 sRGB component.
int delinearized(double linear);

Vec3 xyzFromRgb(QRgb rgb);
Vec3 linearRgbFromXyz(const Vec3 &xyz);
QRgb rgbFromLinearRgb(const Vec3 &linear);

// L* (0..100) from relative luminance Y (0..100) and back.
double lstarFromY(double y);
double yFromLstar(double lstar);

// An angle in degrees brought into [0, 360).
double sanitizedDegrees(double degrees);

} // namespace colormath
} // namespace quillory
