/*
 * Holds two fixed colour sets, light and dark, and maps a set onto a QPalette. forMode picks a set
 * by theme mode. selection() derives a translucent primary colour for highlights. palette() fills
 * the same roles in the active, inactive and disabled groups; the only difference between groups
 * is the disabled text.
 */
#include "app/colorscheme.h"

namespace quillory {

// Roles of the tonal-spot scheme for the seed #9E9E9E. A pure grey seed has almost
// no chroma, so the generator keeps the hue of the grey and the tonal-spot chroma
// levels (primary 36, neutral 6), which lands on a muted blue-grey family.
ColorScheme ColorScheme::light()
{
    ColorScheme s;
    s.dark = false;
    s.primary = QColor(0x43, 0x62, 0x75);
    s.onPrimary = QColor(0xFF, 0xFF, 0xFF);
    s.surface = QColor(0xF7, 0xF9, 0xFC);
    s.onSurface = QColor(0x18, 0x1C, 0x20);
    s.onSurfaceVariant = QColor(0x41, 0x48, 0x4D);
    s.surfaceContainer = QColor(0xEB, 0xEE, 0xF1);
    s.surfaceContainerHigh = QColor(0xE6, 0xE8, 0xEB);
    s.surfaceContainerHighest = QColor(0xE0, 0xE3, 0xE6);
    s.outline = QColor(0x71, 0x78, 0x7E);
    s.outlineVariant = QColor(0xC1, 0xC7, 0xCE);
    s.error = QColor(0xBA, 0x1A, 0x1A);
    return s;
}

// Sets the same roles as light(), each one explicitly, with the dark flag true.
ColorScheme ColorScheme::dark_()
{
    ColorScheme s;
    s.dark = true;
    s.primary = QColor(0xAB, 0xCB, 0xE2);
    s.onPrimary = QColor(0x12, 0x34, 0x46);
    s.surface = QColor(0x1E, 0x1E, 0x1E);
    s.onSurface = QColor(0xE0, 0xE0, 0xE0);
    s.onSurfaceVariant = QColor(0xC1, 0xC7, 0xCE);
    s.surfaceContainer = QColor(0x1C, 0x20, 0x24);
    s.surfaceContainerHigh = QColor(0x26, 0x2A, 0x2E);
    s.surfaceContainerHighest = QColor(0x31, 0x35, 0x39);
    s.outline = QColor(0x8B, 0x91, 0x98);
    s.outlineVariant = QColor(0x41, 0x48, 0x4D);
    s.error = QColor(0xFF, 0xB4, 0xAB);
    return s;
}

ColorScheme ColorScheme::forMode(ThemeMode mode)
{
    // Any mode other than Dark gives the light set.
    return mode == ThemeMode::Dark ? dark_() : light();
}

QColor ColorScheme::selection() const
{
    QColor c = primary;
    // Alpha 89 of 255 is about 35% opaque, so text under a selection shows through the primary
    // tint.
    c.setAlpha(89);
    return c;
}

QPalette ColorScheme::palette() const
{
    QPalette p;
    // Inactive gets the same colours as Active, so an unfocused window looks unchanged.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor text = onSurface;
        // Disabled text is onSurface at 38% opacity; every other role keeps one colour across all
        // three groups.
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
        // Highlighted text stays onSurface because the highlight is a see-through primary over the
        // surface, not a solid fill.
        p.setColor(group, QPalette::HighlightedText, onSurface);
        p.setColor(group, QPalette::ToolTipBase, surfaceContainerHighest);
        p.setColor(group, QPalette::ToolTipText, onSurface);
        p.setColor(group, QPalette::PlaceholderText, onSurfaceVariant);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::Light, surfaceContainerHighest);
        p.setColor(group, QPalette::Mid, outlineVariant);
        p.setColor(group, QPalette::Dark, outline);
    }
    return p;
}

} // namespace quillory
