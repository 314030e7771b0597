// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"
#include "print/pdfblock.h"
#include "print/printservice.h"

#include <QList>

#include <vector>

namespace quillory {

// Lays the parsed Markdown tree out as the blocks of a printed page: headings,
// paragraphs, lists, block quotes, code blocks, tables and rules, with bold,
// italic, struck-through, code, link and image runs, GitHub's alerts and the
// HTML it lets through; code blocks in a known language in the light colours. Print sizes and colours are
// fixed; the screen theme plays no part.
class MarkdownPdfBuilder
{
public:
    explicit MarkdownPdfBuilder(PrintService::Theme theme);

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

    PrintService::Theme m_theme;
};

} // namespace quillory
