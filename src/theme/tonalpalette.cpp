// SPDX-License-Identifier: MIT
#include "theme/tonalpalette.h"

#include "theme/hct.h"

namespace quillory {

QColor TonalPalette::tone(double tone) const
{
    // Builds the colour from this palette's hue and chroma at the requested tone.
    return Hct::fromHct(m_hue, m_chroma, tone).color();
}

} // namespace quillory
