// SPDX-License-Identifier: MIT
#pragma once

#include "theme/colorscheme.h"

#include <QColor>

namespace quillory {

// Colours and sizes of the rendered view for one theme.
struct PreviewStyle
{
    QColor text;
    QColor link;
    QColor codeBackground;
    QColor quoteBackground;
    QColor highlight;
    QColor placeholderText;
    QColor markBackground;
    bool dark = false; // picks the dark set of MarkupPalette

    static constexpr int kBodySize = 16;
    static constexpr int kCodeSize = 15;
    // Pixel sizes of h1..h6; only h1..h3 stand out from body text.
    static constexpr int kHeadingSizes[6] = {32, 24, 20, 16, 14, 13};

    static PreviewStyle fromScheme(const ColorScheme &scheme);
};

} // namespace quillory
