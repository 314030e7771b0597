// SPDX-License-Identifier: MIT
#include "render/previewstyle.h"

namespace quillory {

PreviewStyle PreviewStyle::fromScheme(const ColorScheme &scheme)
{
    PreviewStyle style;
    style.text = scheme.onSurface;
    style.link = scheme.primary;
    // An invalid (unset) container colour falls back to surface, for the code and the quote
    // background alike.
    style.codeBackground =
        scheme.surfaceContainerHigh.isValid() ? scheme.surfaceContainerHigh : scheme.surface;
    style.quoteBackground =
        scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
    // Alpha 153 of 255 leaves the quote background 60% opaque; the highlight below is primary at
    // 35%.
    style.quoteBackground.setAlpha(153);
    style.highlight = scheme.primary;
    style.highlight.setAlphaF(0.35f);
    style.placeholderText = scheme.onSurfaceVariant;
    style.dark = scheme.dark;
    // GitHub's highlighter yellow, see-through so the text keeps its contrast.
    style.markBackground = scheme.dark ? QColor(187, 128, 9, 102) : QColor(255, 223, 93, 160);
    return style;
}

} // namespace quillory
