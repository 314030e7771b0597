// SPDX-License-Identifier: MIT
#pragma once

#include "theme/tonalpalette.h"

#include <QColor>
#include <QString>

namespace quillory {

// A Material colour scheme built from one seed colour: six tonal palettes and the
// colour roles, each a tone of one palette, for a light or a dark theme.
class DynamicScheme
{
public:
    enum class Role {
        Primary,
        OnPrimary,
        PrimaryContainer,
        OnPrimaryContainer,
        InversePrimary,
        Secondary,
        OnSecondary,
        SecondaryContainer,
        OnSecondaryContainer,
        Tertiary,
        OnTertiary,
        TertiaryContainer,
        OnTertiaryContainer,
        Error,
        OnError,
        ErrorContainer,
        OnErrorContainer,
        Background,
        OnBackground,
        Surface,
        SurfaceDim,
        SurfaceBright,
        SurfaceContainerLowest,
        SurfaceContainerLow,
        SurfaceContainer,
        SurfaceContainerHigh,
        SurfaceContainerHighest,
        OnSurface,
        SurfaceVariant,
        OnSurfaceVariant,
        InverseSurface,
        InverseOnSurface,
        Outline,
        OutlineVariant,
        Shadow,
        Scrim,
    };

    // The tonal-spot scheme: the seed's hue at modest chroma for the accents (36
    // primary, 16 secondary, 24 tertiary turned 60 degrees on), nearly grey
    // surfaces (6 and 8), at standard contrast.
    static DynamicScheme tonalSpot(const QColor &seed, bool isDark);

    QColor color(Role role) const;
    // The tone of the role's palette the role takes in this scheme.
    double tone(Role role) const;
    static QString roleName(Role role);

    bool isDark() const { return m_isDark; }
    const TonalPalette &primaryPalette() const { return m_primary; }
    const TonalPalette &secondaryPalette() const { return m_secondary; }
    const TonalPalette &tertiaryPalette() const { return m_tertiary; }
    const TonalPalette &neutralPalette() const { return m_neutral; }
    const TonalPalette &neutralVariantPalette() const { return m_neutralVariant; }
    const TonalPalette &errorPalette() const { return m_error; }

private:
    DynamicScheme(bool isDark, TonalPalette primary, TonalPalette secondary, TonalPalette tertiary,
                  TonalPalette neutral, TonalPalette neutralVariant, TonalPalette error);

    const TonalPalette &palette(Role role) const;

    bool m_isDark;
    TonalPalette m_primary;
    TonalPalette m_secondary;
    TonalPalette m_tertiary;
    TonalPalette m_neutral;
    TonalPalette m_neutralVariant;
    TonalPalette m_error;
};

} // namespace quillory
