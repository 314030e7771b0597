// SPDX-License-Identifier: MIT
#include "theme/colorscheme.h"

#include "theme/dynamicscheme.h"

namespace quillory {

namespace {

// Both light() and darkScheme() derive from this one seed, so the two themes share the hue that
// tonalSpot reads from it.
const QColor kSeed(0x9E, 0x9E, 0x9E);

// Each channel, alpha included, moves linearly and is rounded to an integer. Red going from 30
// towards 250 at t = 0.5 gives qRound(30 + 220 * 0.5) = 140, while t = 0 and t = 1 return the two
// ends exactly.
QColor mixed(const QColor &from, const QColor &to, double t)
{
    auto channel = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

} // namespace

// Builds the full DynamicScheme once, then copies only the eleven roles ColorScheme holds; every
// other role the scheme computes is dropped.
ColorScheme ColorScheme::fromSeed(const QColor &seed, bool isDark)
{
    using Role = DynamicScheme::Role;
    const DynamicScheme scheme = DynamicScheme::tonalSpot(seed, isDark);
    ColorScheme s;
    s.dark = isDark;
    s.primary = scheme.color(Role::Primary);
    s.onPrimary = scheme.color(Role::OnPrimary);
    s.surface = scheme.color(Role::Surface);
    s.onSurface = scheme.color(Role::OnSurface);
    s.onSurfaceVariant = scheme.color(Role::OnSurfaceVariant);
    s.surfaceContainer = scheme.color(Role::SurfaceContainer);
    s.surfaceContainerHigh = scheme.color(Role::SurfaceContainerHigh);
    s.surfaceContainerHighest = scheme.color(Role::SurfaceContainerHighest);
    s.outline = scheme.color(Role::Outline);
    s.outlineVariant = scheme.color(Role::OutlineVariant);
    s.error = scheme.color(Role::Error);
    return s;
}

ColorScheme ColorScheme::light()
{
    // A function-local static is built on the first call only, so the scheme is generated once per
    // run and each later call returns a copy.
    static const ColorScheme scheme = fromSeed(kSeed, false);
    return scheme;
}

ColorScheme ColorScheme::darkScheme()
{
    // The lambda runs once inside the static's initialisation, so the overrides are in place
    // before any caller sees the scheme.
    static const ColorScheme scheme = [] {
        ColorScheme s = fromSeed(kSeed, true);
        // The generated dark surface is a blue-black; the app's dark theme is a
        // neutral charcoal with slightly softened text.
        s.surface = QColor(0x1E, 0x1E, 0x1E);
        s.onSurface = QColor(0xE0, 0xE0, 0xE0);
        return s;
    }();
    return scheme;
}

ColorScheme ColorScheme::interpolated(const ColorScheme &from, const ColorScheme &to, double t)
{
    ColorScheme s;
    // A flag cannot be blended, so it flips at the midpoint: t = 0.49 keeps from.dark and t = 0.5
    // takes to.dark.
    s.dark = t < 0.5 ? from.dark : to.dark;
    s.primary = mixed(from.primary, to.primary, t);
    s.onPrimary = mixed(from.onPrimary, to.onPrimary, t);
    s.surface = mixed(from.surface, to.surface, t);
    s.onSurface = mixed(from.onSurface, to.onSurface, t);
    s.onSurfaceVariant = mixed(from.onSurfaceVariant, to.onSurfaceVariant, t);
    s.surfaceContainer = mixed(from.surfaceContainer, to.surfaceContainer, t);
    s.surfaceContainerHigh = mixed(from.surfaceContainerHigh, to.surfaceContainerHigh, t);
    s.surfaceContainerHighest = mixed(from.surfaceContainerHighest, to.surfaceContainerHighest, t);
    s.outline = mixed(from.outline, to.outline, t);
    s.outlineVariant = mixed(from.outlineVariant, to.outlineVariant, t);
    s.error = mixed(from.error, to.error, t);
    return s;
}

ColorScheme ColorScheme::forMode(ThemeMode mode)
{
    return mode == ThemeMode::Dark ? darkScheme() : light();
}

QColor ColorScheme::selection() const
{
    // A copy of primary whose own alpha is replaced by 89, leaving the member itself untouched.
    QColor c = primary;
    c.setAlpha(89);
    return c;
}

QPalette ColorScheme::palette() const
{
    QPalette p;
    // All three colour groups get the same roles, so the look does not change when the window
    // loses focus; only disabled text differs.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor text = onSurface;
        // Disabled text is on-surface at 38 % opacity, stored by Qt as an alpha of about 97 of
        // 255.
        if (group == QPalette::Disabled)
            text.setAlphaF(0.38f);
        p.setColor(group, QPalette::Window, surface);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, surfaceContainer);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Button, surfaceContainerHigh);
        p.setColor(group, QPalette::Highlight, selection());
        // Selection is translucent primary over the surface, so highlighted text can keep the
        // ordinary on-surface colour.
        p.setColor(group, QPalette::HighlightedText, onSurface);
        p.setColor(group, QPalette::ToolTipBase, surfaceContainerHighest);
        p.setColor(group, QPalette::ToolTipText, onSurface);
        p.setColor(group, QPalette::PlaceholderText, onSurfaceVariant);
        p.setColor(group, QPalette::Link, primary);
        // The shading roles that some styles draw bevels with come from the highest container,
        // outline-variant and outline.
        p.setColor(group, QPalette::Light, surfaceContainerHighest);
        p.setColor(group, QPalette::Mid, outlineVariant);
        p.setColor(group, QPalette::Dark, outline);
    }
    return p;
}

} // namespace quillory
