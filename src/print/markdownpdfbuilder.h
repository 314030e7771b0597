// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"
#include "print/pdfblock.h"
#include "print/printservice.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <optional>
#include <vector>

namespace quillory {

// Lays the parsed Markdown tree out as the blocks of a printed page: headings,
// paragraphs, lists, block quotes, code blocks, tables and rules, with bold,
// italic, struck-through, code and link runs, pictures, GitHub's alerts and the
// HTML it lets through; code blocks in a known language in the light colours. Print sizes and colours are
// fixed; the screen theme plays no part.
//
// Pictures from files (relative to `documentFile`) and data: addresses are read and
// decoded while the blocks are built, with the preview's limits; each stands on a
// line of its own, shrunk to the text width. Web pictures and pictures that cannot
// be read print as their description, "[image: alt]".
//
// Reads no state of the window: any thread may build, once the fonts of the theme
// are registered.
class MarkdownPdfBuilder
{
public:
    explicit MarkdownPdfBuilder(PrintService::Theme theme,
                                std::optional<QString> documentFile = std::nullopt);

    // The blocks of every node, in order.
    QList<PdfBlockPtr> buildBlocks(const std::vector<MarkdownNode> &nodes) const;

    // Body text: DejaVu Sans 11 with 2.2 points between lines, black.
    TextStyle baseStyle() const;

private:
    QList<PdfBlockPtr> buildBlock(const MarkdownNode &node) const;
    QList<PdfBlockPtr> heading(const MarkdownNode &element, qreal size) const;
    QList<PdfBlockPtr> flowing(const MarkdownNode &element) const;
    QList<PdfBlockPtr> list(const MarkdownNode &element, bool ordered) const;
    PdfBlockPtr listItem(const MarkdownNode &item, const QString &marker) const;
    PdfBlockPtr blockquote(const MarkdownNode &element) const;
    PdfBlockPtr codeBlock(const MarkdownNode &element) const;
    PdfBlockPtr alert(const MarkdownNode &element, const QString &kind) const;
    PdfBlockPtr table(const MarkdownNode &element) const;
    TextSpan spanFromChildren(const std::vector<MarkdownNode> &children, const TextStyle &style) const;
    TextSpan inlineSpan(const MarkdownNode &node, const TextStyle &style) const;
    // Inline content as one text block, or as text blocks and the pictures between them.
    PdfBlockPtr inlineBlock(const std::vector<MarkdownNode> &children, const TextStyle &style, bool continues,
                            bool centred) const;
    struct Picture
    {
        QImage image;
        QSizeF size; // in points
    };
    // The picture an "img" stands for, or nothing when it cannot be printed.
    std::optional<Picture> picture(const MarkdownNode &image) const;
    bool hasPicture(const std::vector<MarkdownNode> &children) const;

    PrintService::Theme m_theme;
    std::optional<QString> m_documentFile;
    // Pictures decoded so far, by file or data; a null image failed. A badge used
    // on every page is read once. The builder is used by one thread at a time.
    mutable QHash<QString, QImage> m_pictures;
};

} // namespace quillory
