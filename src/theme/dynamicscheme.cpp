// SPDX-License-Identifier: MIT
#include "theme/dynamicscheme.h"

#include "theme/colormath.h"
#include "theme/hct.h"

namespace quillory {

namespace {

using Role = DynamicScheme::Role;

// Which of the scheme's six palettes a role reads; palette() turns it into the matching member.
enum class PaletteKind { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error };

// One row of kRoles: the role, the name roleName returns, its palette, and the tone it takes in
// the light and in the dark scheme.
struct RoleTone
{
    Role role;
    const char *name;
    PaletteKind palette;
    double light;
    double dark;
};

// The tones of the standard-contrast scheme. Every foreground here already keeps
// the contrast the scheme asks of it against its background (4.5:1 for text on
// surfaces, 3:1 for outlines), so no tone needs moving.
constexpr RoleTone kRoles[] = {
    {Role::Primary, "primary", PaletteKind::Primary, 40, 80},
    {Role::OnPrimary, "onPrimary", PaletteKind::Primary, 100, 20},
    {Role::PrimaryContainer, "primaryContainer", PaletteKind::Primary, 90, 30},
    {Role::OnPrimaryContainer, "onPrimaryContainer", PaletteKind::Primary, 30, 90},
    {Role::InversePrimary, "inversePrimary", PaletteKind::Primary, 80, 40},
    {Role::Secondary, "secondary", PaletteKind::Secondary, 40, 80},
    {Role::OnSecondary, "onSecondary", PaletteKind::Secondary, 100, 20},
    {Role::SecondaryContainer, "secondaryContainer", PaletteKind::Secondary, 90, 30},
    {Role::OnSecondaryContainer, "onSecondaryContainer", PaletteKind::Secondary, 30, 90},
    {Role::Tertiary, "tertiary", PaletteKind::Tertiary, 40, 80},
    {Role::OnTertiary, "onTertiary", PaletteKind::Tertiary, 100, 20},
    {Role::TertiaryContainer, "tertiaryContainer", PaletteKind::Tertiary, 90, 30},
    {Role::OnTertiaryContainer, "onTertiaryContainer", PaletteKind::Tertiary, 30, 90},
    {Role::Error, "error", PaletteKind::Error, 40, 80},
    {Role::OnError, "onError", PaletteKind::Error, 100, 20},
    {Role::ErrorContainer, "errorContainer", PaletteKind::Error, 90, 30},
    {Role::OnErrorContainer, "onErrorContainer", PaletteKind::Error, 30, 90},
    {Role::Background, "background", PaletteKind::Neutral, 98, 6},
    {Role::OnBackground, "onBackground", PaletteKind::Neutral, 10, 90},
    {Role::Surface, "surface", PaletteKind::Neutral, 98, 6},
    {Role::SurfaceDim, "surfaceDim", PaletteKind::Neutral, 87, 6},
    {Role::SurfaceBright, "surfaceBright", PaletteKind::Neutral, 98, 24},
    {Role::SurfaceContainerLowest, "surfaceContainerLowest", PaletteKind::Neutral, 100, 4},
    {Role::SurfaceContainerLow, "surfaceContainerLow", PaletteKind::Neutral, 96, 10},
    {Role::SurfaceContainer, "surfaceContainer", PaletteKind::Neutral, 94, 12},
    {Role::SurfaceContainerHigh, "surfaceContainerHigh", PaletteKind::Neutral, 92, 17},
    {Role::SurfaceContainerHighest, "surfaceContainerHighest", PaletteKind::Neutral, 90, 22},
    {Role::OnSurface, "onSurface", PaletteKind::Neutral, 10, 90},
    {Role::SurfaceVariant, "surfaceVariant", PaletteKind::NeutralVariant, 90, 30},
    {Role::OnSurfaceVariant, "onSurfaceVariant", PaletteKind::NeutralVariant, 30, 80},
    {Role::InverseSurface, "inverseSurface", PaletteKind::Neutral, 20, 90},
    {Role::InverseOnSurface, "inverseOnSurface", PaletteKind::Neutral, 95, 20},
    {Role::Outline, "outline", PaletteKind::NeutralVariant, 50, 60},
    {Role::OutlineVariant, "outlineVariant", PaletteKind::NeutralVariant, 80, 30},
    {Role::Shadow, "shadow", PaletteKind::Neutral, 0, 0},
    {Role::Scrim, "scrim", PaletteKind::Neutral, 0, 0},
};

// Walks the table in order and returns the first row for the role. Every Role enumerator needs a
// row, since falling off the end is declared unreachable. Each call to color(), tone(), roleName()
// and palette() repeats this walk over the 36 rows.
const RoleTone &entry(Role role)
{
    for (const RoleTone &candidate : kRoles) {
        if (candidate.role == role)
            return candidate;
    }
    Q_UNREACHABLE();
}

} // namespace

// Private, so tonalSpot() is the only way to build a scheme here; the palettes are held by value
// and nothing changes them afterwards.
DynamicScheme::DynamicScheme(bool isDark, TonalPalette primary, TonalPalette secondary, TonalPalette tertiary,
                             TonalPalette neutral, TonalPalette neutralVariant, TonalPalette error)
    : m_isDark(isDark)
    , m_primary(primary)
    , m_secondary(secondary)
    , m_tertiary(tertiary)
    , m_neutral(neutral)
    , m_neutralVariant(neutralVariant)
    , m_error(error)
{}

DynamicScheme DynamicScheme::tonalSpot(const QColor &seed, bool isDark)
{
    // Only the seed's hue is kept; its chroma and tone play no part, since each palette sets its
    // own chroma and each role its own tone.
    const double hue = Hct::fromColor(seed).hue();
    // Tertiary turns the hue 60 degrees and wraps it, so a seed hue of 330 gives 30. The error
    // palette is the fixed hue 25 at chroma 84, whatever the seed.
    return DynamicScheme(isDark, TonalPalette(hue, 36.0), TonalPalette(hue, 16.0),
                         TonalPalette(colormath::sanitizedDegrees(hue + 60.0), 24.0), TonalPalette(hue, 6.0),
                         TonalPalette(hue, 8.0), TonalPalette(25.0, 84.0));
}

double DynamicScheme::tone(Role role) const
{
    const RoleTone &e = entry(role);
    // Chooses the column by the scheme's own flag: Primary is tone 40 in a light scheme and 80 in
    // a dark one.
    return m_isDark ? e.dark : e.light;
}

QColor DynamicScheme::color(Role role) const
{
    // Both the palette and the tone come from the role's row, so in a dark scheme OnSurface is the
    // neutral palette at tone 90.
    return palette(role).tone(tone(role));
}

QString DynamicScheme::roleName(Role role)
{
    // The names are ASCII literals in kRoles, so reading them as Latin-1 is exact.
    return QString::fromLatin1(entry(role).name);
}

const TonalPalette &DynamicScheme::palette(Role role) const
{
    // With no default, compilers that check enum switches can flag a PaletteKind left out. Error
    // breaks out to the return below, which keeps every path returning.
    switch (entry(role).palette) {
    case PaletteKind::Primary:
        return m_primary;
    case PaletteKind::Secondary:
        return m_secondary;
    case PaletteKind::Tertiary:
        return m_tertiary;
    case PaletteKind::Neutral:
        return m_neutral;
    case PaletteKind::NeutralVariant:
        return m_neutralVariant;
    case PaletteKind::Error:
        break;
    }
    return m_error;
}

} // namespace quillory
