// SPDX-License-Identifier: MIT
#pragma once

#include "theme/thememode.h"

#include <QColor>
#include <QPalette>

namespace quillory {

// The colour roles the screen and its parts read. Both schemes are the tonal-spot
// scheme derived from the neutral grey seed #9E9E9E; the dark one then overrides
// surface (#1E1E1E) and on-surface (#E0E0E0).
struct ColorScheme
{
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor error;

    // The two themes' schemes. The dark one is not dark(): that name is the flag's.
    static ColorScheme light();
    static ColorScheme darkScheme();
    static ColorScheme forMode(ThemeMode mode);
    // The roles of the tonal-spot scheme for this seed, without overrides.
    static ColorScheme fromSeed(const QColor &seed, bool isDark);
    // Every role a fraction t (0..1) of the way from one scheme to the other, by
    // channel; dark follows the nearer end.
    static ColorScheme interpolated(const ColorScheme &from, const ColorScheme &to, double t);

    bool operator==(const ColorScheme &other) const = default;

    // Selection fill: primary at 35 % (alpha 89 of 255).
    QColor selection() const;
    // A palette for the widgets: window and base on surface, text on on-surface.
    QPalette palette() const;
};

} // namespace quillory
