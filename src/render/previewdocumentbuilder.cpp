// SPDX-License-Identifier: MIT
#include "render/previewdocumentbuilder.h"

#include "markdown/codehighlighter.h"
#include "render/markuppalette.h"
#include "render/materialicon.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

// The paragraph-internal line break of QTextDocument: newlines in code, raw HTML and `br` become
// this character, so a line break stays inside its block instead of starting a new block with its
// own margins.
const QChar kLineSeparator(0x2028);

// Elements that build blocks of their own; text and any other element belong to a run of inline
// content that buildBlocks gathers into one paragraph.
bool isBlockTag(const MarkdownNode &node)
{
    if (!node.isElement())
        return false;
    static const QStringList tags = {
        u"p"_qs,   u"h1"_qs,         u"h2"_qs,      u"h3"_qs,      u"h4"_qs, u"h5"_qs,    u"h6"_qs,
        u"pre"_qs, u"blockquote"_qs, u"ul"_qs,      u"ol"_qs,      u"hr"_qs, u"table"_qs, u"section"_qs,
        u"li"_qs,  u"div"_qs,        u"details"_qs, u"summary"_qs, u"dl"_qs, u"dt"_qs,    u"dd"_qs};
    return tags.contains(node.tag);
}

// Clears the point size so the pixel size is the only font size left on the format, whatever the
// base format carried.
QTextCharFormat withPixelSize(QTextCharFormat format, int pixels)
{
    format.setProperty(QTextFormat::FontPixelSize, pixels);
    format.clearProperty(QTextFormat::FontPointSize);
    return format;
}

// Keeps everything else in the format (colour, weight, anchor) and swaps in the code size and a
// fixed-pitch font; the style hint and fixed pitch still pick a typewriter font where no family
// answers to the generic name.
QTextCharFormat monospace(const QTextCharFormat &format)
{
    QTextCharFormat code = withPixelSize(format, PreviewStyle::kCodeSize);
    code.setFontFamilies({QStringLiteral("monospace")});
    code.setFontStyleHint(QFont::TypeWriter);
    code.setFontFixedPitch(true);
    return code;
}

} // namespace

// Each base and heading style takes its own key from m_nextStyleKey, so derived() can cache the
// inline styles built on top of them.
PreviewDocumentBuilder::PreviewDocumentBuilder(QTextDocument *document, PreviewStyle style)
    : m_document(document), m_style(std::move(style))
{
    m_baseFormat = withPixelSize(QTextCharFormat(), PreviewStyle::kBodySize);
    m_baseFormat.setForeground(m_style.text);
    m_baseStyle = {m_baseFormat, m_nextStyleKey++};
    // Index level - 1 holds heading level `level`; headingStyle relies on exactly six entries.
    for (int level = 1; level <= 6; ++level) {
        QTextCharFormat heading = withPixelSize(m_baseFormat, PreviewStyle::kHeadingSizes[level - 1]);
        heading.setFontWeight(QFont::Bold);
        m_headingStyles.push_back({heading, m_nextStyleKey++});
    }
    m_codeBlockFormat = monospace(m_baseFormat);
    // A cell's format is also the char format of its first block: it carries the
    // body font too.
    m_tableCellFormat.setLeftPadding(kCellPaddingX);
    m_tableCellFormat.setRightPadding(kCellPaddingX);
    m_tableCellFormat.setTopPadding(kCellPaddingY);
    m_tableCellFormat.setBottomPadding(kCellPaddingY);
    m_tableCellFormat.setBottomBorder(kCellRule);
    m_tableCellFormat.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    m_tableCellFormat.setBottomBorderBrush(Qt::black);
    m_tableCellFormat.merge(m_baseFormat);
}

// Out-of-range levels take the nearest heading: 0 gives the h1 style and 9 the h6 style.
const PreviewDocumentBuilder::Styled &PreviewDocumentBuilder::headingStyle(int level)
{
    return m_headingStyles[size_t(std::clamp(level, 1, 6) - 1)];
}

// Each inline style changes only its own properties of the outer format, so nested tags add up;
// for example, `em` inside `strong` is bold and italic.
QTextCharFormat PreviewDocumentBuilder::applyStyle(QTextCharFormat format, InlineStyle style,
                                                   const PreviewStyle &colors)
{
    switch (style) {
    case InlineStyle::Strong:
        format.setFontWeight(QFont::Bold);
        break;
    case InlineStyle::Emphasis:
        format.setFontItalic(true);
        break;
    case InlineStyle::Strike:
        format.setFontStrikeOut(true);
        break;
    case InlineStyle::Code:
        format = monospace(format);
        format.setBackground(colors.codeBackground);
        break;
    case InlineStyle::Superscript:
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        break;
    case InlineStyle::Subscript:
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        break;
    case InlineStyle::Key:
        // A key cap: monospace on the code fill, a hair smaller, with a little air.
        format = monospace(format);
        format.setProperty(QTextFormat::FontPixelSize, PreviewStyle::kCodeSize - 2);
        format.setBackground(colors.codeBackground);
        format.setFontWeight(QFont::DemiBold);
        break;
    case InlineStyle::Mark:
        format.setBackground(colors.markBackground);
        break;
    // Scales the current pixel size by 13/16 with an 8-pixel floor: 16 px becomes 13 and 9 px
    // becomes 8. A format with no pixel size reads as 0 and also becomes 8.
    case InlineStyle::Small: {
        const int pixels = format.intProperty(QTextFormat::FontPixelSize);
        format.setProperty(QTextFormat::FontPixelSize, std::max(8, pixels * 13 / 16));
        break;
    }
    }
    return format;
}

// Caches each outer style plus inline tag pair under a key that packs the outer key above eight
// bits of the tag: outer key 3 with a style value of 1 gives 0x301. Key 0 marks a style that is
// not kept (a link's). Anything derived from it is built anew and stays unkept too.
PreviewDocumentBuilder::Styled PreviewDocumentBuilder::derived(const Styled &outer, InlineStyle style)
{
    if (outer.key == 0)
        return {applyStyle(outer.format, style, m_style), 0};
    const quint64 key = (quint64(outer.key) << 8) | quint64(style);
    auto it = m_derivedStyles.find(key);
    // The cached style takes a fresh key, so a style derived from it (`em` inside `strong`) is
    // cached in turn.
    if (it == m_derivedStyles.end())
        it = m_derivedStyles.emplace(key, Styled{applyStyle(outer.format, style, m_style), m_nextStyleKey++})
                 .first;
    return it->second;
}

QTextCharFormat PreviewDocumentBuilder::baseCharFormat() const
{
    return m_baseFormat;
}

// The text shown where a picture cannot be, italic in the given colour over whatever the
// surrounding style already sets.
QTextCharFormat PreviewDocumentBuilder::placeholderFormat(const QTextCharFormat &base, const QColor &color)
{
    QTextCharFormat format = base;
    format.setFontItalic(true);
    format.setForeground(color);
    return format;
}

// Width and height come from the image's HTML attributes, already checked when the format was
// built. With one side given, the other keeps the picture's proportions: a natural 400×300 with
// width 200 gives 200×150. With neither side given, or with a zero natural side to scale by, the
// natural size stays.
QSizeF PreviewDocumentBuilder::requestedSize(QSizeF natural, const QTextCharFormat &format)
{
    const int width = format.intProperty(kImageWidthProperty);
    const int height = format.intProperty(kImageHeightProperty);
    if (width > 0 && height > 0)
        return QSizeF(width, height);
    if (width > 0 && natural.width() > 0)
        return QSizeF(width, natural.height() * width / natural.width());
    if (height > 0 && natural.height() > 0)
        return QSizeF(natural.width() * height / natural.height(), height);
    return natural;
}

// Turns the document's text back into what a reader expects to copy. Line and paragraph separators
// become newlines, no-break spaces become plain spaces, and the object characters that stand for
// images are dropped.
QString PreviewDocumentBuilder::readableText(QString text)
{
    text.replace(kLineSeparator, QLatin1Char('\n'));
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::Nbsp), QLatin1Char(' '));
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    return text;
}

// Wraps a finished node list in a MarkdownDocument so both kinds of input go through the same
// planning.
void PreviewDocumentBuilder::start(std::vector<MarkdownNode> nodes)
{
    start(std::make_shared<MarkdownDocument>(std::move(nodes)));
}

// May be called while an earlier build is still going: its open edit block is closed first, and
// every piece of planning state is cleared. Without a document only that state is reset.
void PreviewDocumentBuilder::start(Nodes nodes)
{
    if (m_editOpen) {
        m_cursor.endEditBlock();
        m_editOpen = false;
    }
    m_nodes = std::move(nodes);
    m_steps.clear();
    m_next = 0;
    m_planned = 0;
    m_boxes.clear();
    m_folds.clear();
    m_tableShapes.clear();
    m_listDepth = 0;
    m_pendingMarker.clear();
    m_pendingId.clear();
    if (!m_document)
        return;
    // The document is emptied and undo is turned off, so building does not record undo steps. The
    // root context is fresh, which means the first block reuses the document's empty block instead
    // of inserting one after it.
    m_document->clear();
    m_document->setUndoRedoEnabled(false);
    m_cursor = QTextCursor(m_document);
    m_blockStartBound = 0;
    m_root = Context{};
    m_root.fresh = true;
    m_cursor.setBlockCharFormat(baseCharFormat());
}

// Builds steps for about `budgetMs` milliseconds and returns true once everything the parser will
// hand over has been built. Callers repeat it, for example from a timer, until it returns true.
bool PreviewDocumentBuilder::buildSome(int budgetMs)
{
    // With no document there is nothing to build into: the planned steps count as done.
    if (!m_document) {
        m_next = m_steps.size();
        return true;
    }
    if (m_oneEdit && m_editOpen && isDone()) {
        // Closing the edit makes Qt scan the whole document: a step of its own.
        m_cursor.endEditBlock();
        m_editOpen = false;
        // Swapping with an empty vector frees the steps' memory as well. The steps point into the
        // nodes, which may be released next.
        std::vector<Step>().swap(m_steps);
        m_next = 0;
        return true;
    }
    // Before the first node the parser reads the whole text; that wait is not part
    // of the budget. Later the parser stays ahead, and a slice waits for it at most
    // for what is left of its budget.
    if (m_next >= m_steps.size())
        planMore(m_steps.empty() && m_waitForFirstNode ? MarkdownDocument::kWaitForever : budgetMs);
    // The budget is counted from here, after any first wait for the parser.
    QElapsedTimer timer;
    timer.start();
    if (!m_editOpen) {
        m_cursor.beginEditBlock();
        m_editOpen = true;
    }
    // A do-while, so a slice builds at least one step even when the budget is used up. When the
    // parser has nothing new within the time left, the slice ends early.
    do {
        if (m_next >= m_steps.size() && !planMore(std::max(0, budgetMs - int(timer.elapsed()))))
            break;
        buildStep(m_steps[m_next++]);
    } while (timer.elapsed() < budgetMs);
    // In one-edit mode the edit block stays open across slices. The call after the last step
    // closes it (handled above), so until then this returns false.
    if (m_oneEdit)
        return false;
    m_cursor.endEditBlock();
    m_editOpen = false;
    if (isDone()) {
        std::vector<Step>().swap(m_steps);
        m_next = 0;
        return true;
    }
    return false;
}

// Steps and table shapes point into the nodes, so both are dropped before the nodes are handed
// back. The builder then holds no nodes, and isDone reads as true once its steps are gone.
PreviewDocumentBuilder::Nodes PreviewDocumentBuilder::releaseNodes()
{
    std::vector<Step>().swap(m_steps);
    m_tableShapes.clear();
    m_next = 0;
    return std::exchange(m_nodes, nullptr);
}

// Done means every planned step is built and, if there are nodes, every node is planned and the
// parser reports the document complete.
bool PreviewDocumentBuilder::isDone() const
{
    return m_next >= m_steps.size() && (!m_nodes || (m_planned >= m_nodes->size() && m_nodes->isComplete()));
}

// Plans the nodes the parser has handed over since, waiting up to `waitMs` for some
// when there are none yet. False when there is nothing (yet) to build.
bool PreviewDocumentBuilder::planMore(int waitMs)
{
    // Fetches only when every node handed over so far is already planned; otherwise the unplanned
    // nodes are planned without waiting.
    if (!m_nodes)
        return false;
    if (m_planned >= m_nodes->size())
        m_nodes->fetch(waitMs);
    for (; m_planned < m_nodes->size(); ++m_planned)
        planNode(m_nodes->at(m_planned));
    return m_next < m_steps.size();
}

// Breaks large nodes into several steps so a slice can stop between them. Lists go by runs of
// items, long paragraphs by runs of inlines, and big tables by runs of rows. Anything else is one
// step.
void PreviewDocumentBuilder::planNode(const MarkdownNode &node)
{
    if (node.is(QLatin1String("ul")) || node.is(QLatin1String("ol"))) {
        planList(node);
    } else if (node.is(QLatin1String("section"))) {
        // The footnotes: a rule, then their list (often the longest of a document).
        m_steps.push_back({&node, Step::Kind::RuleOnly});
        for (const auto &child : node.children) {
            if (child.is(QLatin1String("ol")) || child.is(QLatin1String("ul")))
                planList(child);
            else
                m_steps.push_back({&child});
        }
    } else if (node.is(QLatin1String("table"))) {
        // Rows per part come from dividing the cell limit by the column count, with at least one
        // row. For example, a limit of 400 cells over 8 columns gives 50 rows, so a 120-row table
        // becomes parts 0–50, 50–100 and 100–120.
        const TableShape &shape = tableShape(node);
        const size_t rows = shape.rows.size();
        const size_t rowsPerPart = shape.strategy() == TableShape::Strategy::TabStops
                                       ? TableShape::kRowsPerBand
                                       : std::max<size_t>(1, size_t(kCellsPerTablePart / shape.columns));
        if (rows <= rowsPerPart) {
            m_steps.push_back({&node});
            return;
        }
        for (size_t first = 0; first < rows; first += rowsPerPart)
            m_steps.push_back({&node, Step::Kind::TableRows, first, std::min(rows, first + rowsPerPart)});
    } else if (node.is(QLatin1String("p")) && node.children.size() > kInlinesPerStep &&
               !node.hasAttribute(QStringLiteral("align")) &&
               node.attribute(QStringLiteral("class")) != u"markdown-alert-title") {
        planParagraph(node);
    } else {
        m_steps.push_back({&node});
    }
}

// The `first == 0` test gives an empty list one step all the same. With more items, each step
// covers at most kItemsPerStep of them.
void PreviewDocumentBuilder::planList(const MarkdownNode &list)
{
    const size_t items = list.children.size();
    for (size_t first = 0; first == 0 || first < items; first += kItemsPerStep)
        m_steps.push_back({&list, Step::Kind::ListItems, first, std::min(items, first + kItemsPerStep)});
}

// Steps that cover consecutive runs of at most kInlinesPerStep inline children; only the step
// starting at child 0 opens the paragraph's block.
void PreviewDocumentBuilder::planParagraph(const MarkdownNode &paragraph)
{
    const size_t count = paragraph.children.size();
    for (size_t first = 0; first < count; first += kInlinesPerStep)
        m_steps.push_back({&paragraph, Step::Kind::Inlines, first, std::min(count, first + kInlinesPerStep)});
}

// Every step builds into the root context, so the root's fresh flag carries from one step, and one
// slice, to the next.
void PreviewDocumentBuilder::buildStep(const Step &step)
{
    switch (step.kind) {
    case Step::Kind::RuleOnly:
        buildRule(m_root);
        break;
    case Step::Kind::ListItems:
        buildList(*step.node, m_root, step.first, step.end);
        break;
    case Step::Kind::TableRows:
        buildTable(*step.node, m_root, step.first, step.end);
        break;
    case Step::Kind::Inlines:
        // Later parts of a split paragraph go on in the block the earlier parts left, with no new
        // block in between.
        if (step.first == 0) {
            QTextBlockFormat format = paragraphFormat(m_root);
            newBlock(m_root, format, m_baseFormat);
        }
        buildParagraphPart(*step.node, step.first, step.end);
        break;
    case Step::Kind::Whole:
        buildBlock(*step.node, m_root);
        break;
    }
}

// Stops at `end` or at the paragraph's last child, whichever comes first.
void PreviewDocumentBuilder::buildParagraphPart(const MarkdownNode &paragraph, size_t first, size_t end)
{
    for (size_t i = first; i < end && i < paragraph.children.size(); ++i)
        buildInline(paragraph.children[i], m_baseStyle);
}

// Builds everything in one go, in one-second slices, without returning to the caller's event loop
// in between.
void PreviewDocumentBuilder::buildAll()
{
    while (!buildSome(1000)) {
    }
}

// Hands out the same block format for each combination of indent, left margin, box kind and
// alignment. Callers get a copy, so their changes to it never reach the cached entry.
QTextBlockFormat PreviewDocumentBuilder::paragraphFormat(const Context &context)
{
    for (const auto &known : m_paragraphFormats) {
        if (known.indent == context.indent && known.left == context.left && known.box == context.box &&
            known.align == context.align)
            return known.format;
    }
    QTextBlockFormat format;
    format.setBottomMargin(8);
    format.setIndent(context.indent);
    format.setLeftMargin(context.left);
    if (context.box)
        format.setProperty(kBoxKindProperty, context.box);
    if (context.align)
        format.setAlignment(context.align);
    m_paragraphFormats.push_back({context.indent, context.left, context.box, context.align, format});
    return m_paragraphFormats.back().format;
}

// A marker or anchor waiting from buildList goes onto the next block made, and only that one. A
// fresh context takes over the current empty block (the document's first block, or the one left
// after a table) instead of adding another.
void PreviewDocumentBuilder::newBlock(Context &context, QTextBlockFormat blockFormat,
                                      const QTextCharFormat &charFormat)
{
    if (!m_pendingMarker.isEmpty()) {
        // The first block of a list item carries the item's marker.
        blockFormat.setProperty(kListMarkerProperty, m_pendingMarker);
        m_pendingMarker.clear();
    }
    if (!m_pendingId.isEmpty()) {
        blockFormat.setProperty(kAnchorIdProperty, m_pendingId);
        m_pendingId.clear();
    }
    if (context.fresh) {
        m_cursor.setBlockFormat(blockFormat);
        m_cursor.setBlockCharFormat(charFormat);
        context.fresh = false;
    } else {
        m_cursor.insertBlock(blockFormat, charFormat);
    }
}

// A block element that cannot be the first line of a list item (a nested list, a
// box, a table, a rule) gets an empty first line so the item keeps its marker.
void PreviewDocumentBuilder::settlePendingItem(Context &context)
{
    // The empty first line carries the item's marker and anchor; newBlock clears them, so a second
    // call does nothing.
    if (!m_pendingMarker.isEmpty())
        newBlock(context, paragraphFormat(context), m_baseFormat);
}

// `skip` leaves out one child, the summary that buildDetails has already drawn. Text with
// `topLevelText` set is raw HTML at block level and shows as its own block.
void PreviewDocumentBuilder::buildBlocks(const std::vector<MarkdownNode> &nodes, Context &context,
                                         const MarkdownNode *skip)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (&nodes[i] == skip)
            continue;
        if (isBlockTag(nodes[i]) || (nodes[i].isText() && context.topLevelText)) {
            buildBlock(nodes[i], context);
            continue;
        }
        // A run of inline content (a tight list item's text) is one paragraph.
        size_t end = i;
        // The run stops at the next block element or at the skipped node. Because nodes[i] itself
        // is not a block tag, `end` is past i and the loop goes on after the run.
        while (end < nodes.size() && !isBlockTag(nodes[end]) && &nodes[end] != skip)
            ++end;
        QTextBlockFormat format = paragraphFormat(context);
        // A list item's first paragraph has a smaller gap below it (4 instead of 8), so tight
        // items stay close.
        if (!m_pendingMarker.isEmpty())
            format.setBottomMargin(4);
        newBlock(context, format, m_baseFormat);
        for (size_t k = i; k < end; ++k)
            buildInline(nodes[k], m_baseStyle);
        endInlines();
        i = end - 1;
    }
}

void PreviewDocumentBuilder::buildBlock(const MarkdownNode &node, Context &context)
{
    // Trailing newlines are dropped so the raw source does not end in empty lines; text with
    // nothing else shows no block.
    if (node.isText()) {
        // Raw HTML at block level shows its source.
        QString text = node.text;
        while (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (text.isEmpty())
            return;
        newBlock(context, paragraphFormat(context), m_baseFormat);
        insertText(text, m_baseFormat);
        return;
    }
    const QString &tag = node.tag;
    // The node is rebuilt as a copy without attributes, so the recursive call does not come back
    // here. Its fresh flag is handed back to the caller. A `div` applies its alignment through
    // aligned() below instead.
    if (!node.attributes.isEmpty() && node.hasAttribute(QStringLiteral("align")) && tag != u"div") {
        // An HTML "align" on a paragraph or heading: that block alone.
        Context inner = aligned(context, node);
        MarkdownNode plain = MarkdownNode::makeElement(tag);
        plain.children = node.children;
        buildBlock(plain, inner);
        context.fresh = inner.fresh;
        return;
    }
    if (tag == u"p") {
        if (node.attribute(QStringLiteral("class")) == u"markdown-alert-title")
            return; // drawn by buildAlert
        QTextBlockFormat format = paragraphFormat(context);
        if (!m_pendingMarker.isEmpty())
            format.setBottomMargin(4);
        newBlock(context, format, m_baseFormat);
        buildInlines(node.children, m_baseStyle);
        endInlines();
    } else if (tag.size() == 2 && tag[0] == QLatin1Char('h') && tag[1] >= QLatin1Char('1') &&
               tag[1] <= QLatin1Char('6')) {
        // The tag has the form h1 to h6, so digitValue gives 1 to 6. Levels 1 and 2 take 12 above
        // and 10 below; the other levels take 8 on both sides.
        const int level = tag[1].digitValue();
        QTextBlockFormat format = paragraphFormat(context);
        format.setHeadingLevel(level);
        format.setTopMargin(level <= 2 ? 12 : 8);
        format.setBottomMargin(level <= 2 ? 10 : 8);
        const Styled &heading = headingStyle(level);
        newBlock(context, format, heading.format);
        buildInlines(node.children, heading);
        endInlines();
    } else if (tag == u"pre") {
        buildBox(node, BoxKind::Code, context);
    } else if (tag == u"blockquote") {
        buildBox(node, BoxKind::Quote, context);
    } else if (tag == u"ul" || tag == u"ol") {
        buildList(node, context);
    } else if (tag == u"hr") {
        buildRule(context);
    } else if (tag == u"table") {
        buildTable(node, context);
    } else if (tag == u"section") {
        buildRule(context);
        buildBlocks(node.children, context);
    } else if (tag == u"li") {
        buildBlocks(node.children, context);
    } else if (tag == u"details") {
        buildDetails(node, context);
    } else if (tag == u"div" || tag == u"dl") {
        // A `div` whose class names an alert kind becomes an alert box. Any other `div` or `dl`
        // builds its children in place, with its alignment if it has one.
        const QString kind = MarkupPalette::alertKind(node.attribute(QStringLiteral("class")));
        if (!kind.isEmpty()) {
            buildAlert(node, kind, context);
            return;
        }
        Context inner = aligned(context, node);
        inner.topLevelText = false;
        buildBlocks(node.children, inner);
        context.fresh = inner.fresh;
    } else if (tag == u"dd") {
        // A definition's description is indented one level more than its term.
        Context inner = context;
        inner.indent = context.indent + 1;
        inner.topLevelText = false;
        buildBlocks(node.children, inner);
        context.fresh = inner.fresh;
    } else if (tag == u"summary" || tag == u"dt") {
        buildStyledParagraph(node, context);
    } else {
        // Unknown block-level element: its content, as a paragraph.
        newBlock(context, paragraphFormat(context), m_baseFormat);
        buildInlines(node.children, m_baseStyle);
        endInlines();
    }
}

// A missing or unknown "align" keeps the alignment the block already had.
PreviewDocumentBuilder::Context PreviewDocumentBuilder::aligned(const Context &context,
                                                                const MarkdownNode &node)
{
    Context inner = context;
    const QString align = node.attribute(QStringLiteral("align"));
    if (align == u"center")
        inner.align = Qt::AlignHCenter;
    else if (align == u"right")
        inner.align = Qt::AlignRight;
    else if (align == u"left")
        inner.align = Qt::AlignLeft;
    return inner;
}

// A "summary" or "dt": a paragraph of bold text.
void PreviewDocumentBuilder::buildStyledParagraph(const MarkdownNode &node, Context &context)
{
    QTextBlockFormat format = paragraphFormat(context);
    if (node.tag == u"dt")
        format.setBottomMargin(2);
    newBlock(context, format, m_baseFormat);
    buildInlines(node.children, derived(m_baseStyle, InlineStyle::Strong));
    endInlines();
}

// A "details" block: its summary first (wherever the source puts it), with room
// for the marker the view paints, then the rest, which a click on the summary
// folds away. Without a summary it is a plain block that does not fold.
void PreviewDocumentBuilder::buildDetails(const MarkdownNode &details, Context &context)
{
    // Aligned like any other block, and its text children are inline content, not raw HTML.
    Context inner = aligned(context, details);
    inner.topLevelText = false;
    const auto summary =
        std::find_if(details.children.begin(), details.children.end(),
                     [](const MarkdownNode &child) { return child.is(QLatin1String("summary")); });
    if (summary == details.children.end()) {
        buildBlocks(details.children, inner);
        context.fresh = inner.fresh;
        return;
    }
    QTextBlockFormat format = paragraphFormat(inner);
    format.setTextIndent(kFoldMarkerWidth);
    // The fold's index in m_folds is stored on the summary block, so the view can find the fold
    // from a click on that block.
    format.setProperty(kFoldProperty, int(m_folds.size()));
    newBlock(inner, format, m_baseFormat);
    const int summaryBlock = m_cursor.block().blockNumber();
    buildInlines(summary->children, derived(m_baseStyle, InlineStyle::Strong));
    endInlines();
    const size_t fold = m_folds.size();
    // The folded part starts at the block after the summary. Until it is built, the fold's last
    // block is the summary itself, so it covers nothing.
    const int firstBlock = m_cursor.block().blockNumber() + 1;
    m_folds.push_back({summaryBlock, firstBlock, firstBlock - 1});
    buildBlocks(details.children, inner, &*summary);
    // A block left empty for whatever comes next (after a table) is not the fold's.
    m_folds[fold].lastBlock = m_cursor.block().blockNumber() - (inner.fresh ? 1 : 0);
    context.fresh = inner.fresh;
}

// GitHub's alert: a quote box with a coloured bar, and a first line of the kind's
// icon and title word in its colour.
void PreviewDocumentBuilder::buildAlert(const MarkdownNode &alert, const QString &kind, Context &context)
{
    settlePendingItem(context);
    const QColor color = MarkupPalette::alertColor(kind, m_style.dark);
    // A fresh context reuses the current block, so the box starts there; otherwise it starts at
    // the next block.
    const int first = m_cursor.block().blockNumber() + (context.fresh ? 0 : 1);
    Context inner = context;
    inner.topLevelText = false;
    inner.box = int(BoxKind::Quote);
    // The content goes right by the outer indentation, the padding and the colour bar; its own
    // indent is 0 because the margin already holds it.
    inner.left = context.left + context.indent * m_document->indentWidth() + kQuotePadding + kAlertBar;
    inner.indent = 0;

    QTextBlockFormat titleFormat = paragraphFormat(inner);
    titleFormat.setTopMargin(kQuotePadding);
    titleFormat.setBottomMargin(4);
    QTextCharFormat title = m_baseFormat;
    title.setForeground(color);
    title.setFontWeight(QFont::DemiBold);
    newBlock(inner, titleFormat, title);
    const QString iconName =
        QStringLiteral("quillory-alert:") + kind + (m_style.dark ? u"-dark"_qs : u"-light"_qs);
    // The icon is added to the document once per kind and light or dark theme, then reused by
    // name. It is drawn at twice its 18-pixel size so it stays sharp on high-density screens.
    if (m_document->resource(QTextDocument::ImageResource, QUrl(iconName)).isNull()) {
        const QIcon icon = materialIcon(MarkupPalette::alertIconName(kind), color, 18);
        m_document->addResource(QTextDocument::ImageResource, QUrl(iconName),
                                icon.pixmap(QSize(18, 18), 2.0).toImage());
    }
    QTextImageFormat iconFormat;
    iconFormat.merge(title);
    iconFormat.setName(iconName);
    iconFormat.setWidth(18);
    iconFormat.setHeight(18);
    iconFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    m_cursor.insertImage(iconFormat);
    // A space between icon and title with 4 pixels of extra letter spacing, in the title's colour
    // and weight.
    QTextCharFormat gap = title;
    gap.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    gap.setFontLetterSpacing(4);
    m_cursor.insertText(QStringLiteral(" "), gap);
    const MarkdownNode *titleNode = alert.children.empty() ? nullptr : &alert.children.front();
    // Without children there is no title paragraph, so the kind's name stands in for it.
    insertText(titleNode ? titleNode->textContent() : kind, title);

    buildBlocks(alert.children, inner);
    context.fresh = inner.fresh;
    // The alert's last block gets the bottom padding of the box and the usual gap below it.
    QTextBlockFormat last = m_cursor.blockFormat();
    last.setBottomMargin(kQuotePadding + 8);
    m_cursor.setBlockFormat(last);
    m_boxes.push_back({first, m_cursor.block().blockNumber(), BoxKind::Quote,
                       context.left + context.indent * m_document->indentWidth(), color});
}

// Keeps the builder's own boxes and folds in step with blocks inserted into the document after it
// was built.
void PreviewDocumentBuilder::blocksAdded(int block, int count)
{
    blocksAdded(m_boxes, m_folds, block, count);
}

// Only numbers after `block` move: with block 5 and count 2, block 5 stays 5 and block 6 becomes
// 8. A box or fold that ends at block 5 still ends there.
void PreviewDocumentBuilder::blocksAdded(std::vector<Box> &boxes, std::vector<Fold> &folds, int block,
                                         int count)
{
    const auto shift = [block, count](int &number) {
        if (number > block)
            number += count;
    };
    for (Box &box : boxes) {
        shift(box.firstBlock);
        shift(box.lastBlock);
    }
    for (Fold &fold : folds) {
        shift(fold.summaryBlock);
        shift(fold.firstBlock);
        shift(fold.lastBlock);
    }
}

// Only colour and, for comments, italics: callers merge this onto the code block format, which
// supplies the font.
QTextCharFormat PreviewDocumentBuilder::codeTokenFormat(const QString &tokenClass, bool dark)
{
    QTextCharFormat format;
    if (const QColor color = MarkupPalette::codeColor(tokenClass, dark); color.isValid())
        format.setForeground(color);
    if (tokenClass == u"hl-comment")
        format.setFontItalic(true);
    return format;
}

// A code block's text, coloured piece by piece when the parser coloured it.
QString PreviewDocumentBuilder::buildCode(const MarkdownNode &pre)
{
    // The block is expected to be a `pre` holding one `code` element. With one child or none under
    // `code`, the parse did not split it into coloured pieces.
    const MarkdownNode *code = pre.children.size() == 1 ? &pre.children.front() : nullptr;
    if (!code || code->children.size() <= 1) {
        QString text = pre.textContent();
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        insertText(text, m_codeBlockFormat);
        // One piece of text in a language that has colours: the parse left them.
        if (!code || code->children.size() != 1 || !code->children.front().isText() ||
            text.size() >= CodeHighlighter::kMaxLength)
            return {};
        // The language follows the "language-" prefix of the code element's class: "language-cpp"
        // gives "cpp" after the nine-character prefix is removed.
        QString language = code->attribute(QStringLiteral("class"));
        if (!language.startsWith(u"language-"))
            return {};
        language.remove(0, 9);
        return CodeHighlighter::knows(language) ? language : QString();
    }
    const size_t count = code->children.size();
    for (size_t i = 0; i < count; ++i) {
        const MarkdownNode &piece = code->children[i];
        QString text = piece.isText() ? piece.text : piece.textContent();
        // Only the last piece loses its trailing newline, so the box does not end in an empty
        // line.
        if (i + 1 == count && text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (piece.isText()) {
            insertText(text, m_codeBlockFormat);
            continue;
        }
        const QString tokenClass = piece.attribute(QStringLiteral("class"));
        // Token formats are merged onto the code format once per class and then reused. The
        // palette's dark flag is the builder's own, so the cache never mixes themes.
        auto it = m_tokenFormats.find(tokenClass);
        if (it == m_tokenFormats.end()) {
            QTextCharFormat format = m_codeBlockFormat;
            format.merge(codeTokenFormat(tokenClass, m_style.dark));
            it = m_tokenFormats.emplace(tokenClass, format).first;
        }
        insertText(text, it->second);
    }
    return {};
}

void PreviewDocumentBuilder::buildInlines(const std::vector<MarkdownNode> &nodes, const Styled &style)
{
    for (const auto &node : nodes)
        buildInline(node, style);
}

// After an image placeholder's row the paragraph goes on in a block of its own. If that block is
// still empty when the paragraph ends, it is removed, and the row takes over the paragraph's space
// below.
void PreviewDocumentBuilder::endInlines()
{
    const QTextBlock block = m_cursor.block();
    // A length of 1 is a block holding only its separator, that is, an empty block.
    if (block.length() > 1 || !block.blockFormat().hasProperty(kPlaceholderRestProperty))
        return;
    // The placeholder ends its paragraph: its row takes the paragraph's space below.
    const qreal below = block.blockFormat().bottomMargin();
    // Deleting the separator before the empty block merges it into the placeholder row. Positions
    // move, so the block start bound is reset to 0, which is below any block start.
    m_cursor.deletePreviousChar();
    m_blockStartBound = 0;
    QTextBlockFormat row = m_cursor.blockFormat();
    row.setBottomMargin(row.bottomMargin() + below);
    m_cursor.setBlockFormat(row);
}

// Inserts text with line breaks kept inside the block. When the block would grow past
// kMaxBlockChars, the text goes on in further blocks joined by continueBlock, so Qt never has to
// lay out one huge block.
void PreviewDocumentBuilder::insertText(const QString &whole, const QTextCharFormat &format)
{
    QStringView text(whole);
    if (m_cursor.atBlockStart() && m_cursor.blockFormat().hasProperty(kPlaceholderRestProperty)) {
        // The rest of a paragraph after an image placeholder's row starts a line,
        // without the white space a browser folds away there. A no-break space (or
        // any other kind a browser keeps) stays.
        const auto folds = [](QChar c) {
            return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
                   c == QLatin1Char('\r') || c == QLatin1Char('\f');
        };
        while (!text.isEmpty() && folds(text.front()))
            text = text.mid(1);
    }
    if (text.isEmpty())
        return;
    bool plain = true;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            plain = false;
            break;
        }
    }
    // The caller's string is reused unless leading spaces were stripped, and it is only copied
    // where there are line breaks to convert.
    QString lines = text.size() == whole.size() ? whole : text.toString();
    if (!plain) {
        lines.replace(QLatin1Char('\n'), kLineSeparator);
        lines.replace(QLatin1Char('\r'), QString());
    }
    // m_blockStartBound is never past the start of the cursor's block, so this check can only
    // overcount the block's length. When it passes, the text fits; when it fails, the bound is
    // moved to the real block start and checked again.
    const auto fits = [&] {
        return m_cursor.position() - m_blockStartBound + lines.size() <= kMaxBlockChars;
    };
    // m_wholeRows is set while building tab-stop table lines, which must not be split.
    if (!m_wholeRows && !fits())
        m_blockStartBound = m_cursor.block().position();
    if (m_wholeRows || fits()) {
        m_cursor.insertText(lines, format);
        return;
    }
    // A block Qt would lay out in one long go: the text goes on in further blocks,
    // each broken after a space or at a line break.
    auto isBreak = [](QChar c) { return c == QLatin1Char(' ') || c == kLineSeparator; };
    // Each round fills the current block up to its room, then starts a continuation block. For
    // example, with 10 characters of room and "aaaa bbbb cccc", the search backwards from index 9
    // finds the space there: "aaaa bbbb " stays and "cccc" goes to the next block.
    qsizetype at = 0;
    while (at < lines.size()) {
        const qsizetype used = m_cursor.position() - m_cursor.block().position();
        const qsizetype room = kMaxBlockChars - used;
        if (lines.size() - at <= room) {
            m_cursor.insertText(lines.mid(at), format);
            return;
        }
        const qsizetype want = at + std::max<qsizetype>(room, 0);
        qsizetype cut = -1;
        // The search for a break looks back at most 2000 characters, so a long unbroken run costs
        // no more than that.
        for (qsizetype i = want - 1; i >= at && i >= want - 2000; --i) {
            if (isBreak(lines.at(i))) {
                cut = i;
                break;
            }
        }
        if (cut < 0) {
            // No break close before: the first one after, unless the block would grow far.
            const qsizetype limit = at + std::max<qsizetype>(room, 0) + kMaxBlockChars;
            for (qsizetype i = want; i < lines.size() && i < limit; ++i) {
                if (isBreak(lines.at(i))) {
                    cut = i;
                    break;
                }
            }
        }
        if (cut < 0) {
            // A remainder that fits in the room plus one more limit's worth goes in whole rather
            // than being cut.
            if (lines.size() - at <= room + kMaxBlockChars) {
                m_cursor.insertText(lines.mid(at), format);
                return;
            }
            // One unbroken run of text: cut it, between whole characters.
            cut = std::max(at + 1, want);
            if (lines.at(cut - 1).isHighSurrogate())
                --cut;
            m_cursor.insertText(lines.mid(at, cut - at), format);
            at = cut;
        } else {
            // A space stays at the end of its part (find and copy see the words
            // apart); a line break is the new block itself.
            const qsizetype keep = lines.at(cut) == kLineSeparator ? cut : cut + 1;
            if (keep > at)
                m_cursor.insertText(lines.mid(at, keep - at), format);
            at = cut + 1;
        }
        // A part cut at a line break is joined as a line break, and any other cut as a straight
        // run, so find can join the parts again the right way.
        if (at < lines.size())
            continueBlock(lines.at(at - 1) == kLineSeparator ? Join::LineBreak : Join::Straight);
    }
}

// The paragraph goes on in a new block, with no gap in between.
void PreviewDocumentBuilder::continueBlock(Join join)
{
    QTextBlockFormat current = m_cursor.blockFormat();
    QTextBlockFormat next = current;
    current.setBottomMargin(0);
    m_cursor.setBlockFormat(current);
    next.setTopMargin(0);
    next.clearProperty(kListMarkerProperty);
    next.clearProperty(QTextFormat::BlockMarker);
    next.clearProperty(QTextFormat::HeadingLevel);
    // Find reads the parts as one text again.
    next.setProperty(kContinuesProperty, int(join));
    m_cursor.insertBlock(next, m_cursor.blockCharFormat());
}

// Inline tags map to derived styles and nest through buildInlines. `kbd` and `code` take their
// text content alone, so any markup inside them is not styled.
void PreviewDocumentBuilder::buildInline(const MarkdownNode &node, const Styled &style)
{
    if (node.isText()) {
        insertText(node.text, style.format);
        return;
    }
    const QString &tag = node.tag;
    if (tag == u"strong") {
        buildInlines(node.children, derived(style, InlineStyle::Strong));
    } else if (tag == u"em") {
        buildInlines(node.children, derived(style, InlineStyle::Emphasis));
    } else if (tag == u"del") {
        buildInlines(node.children, derived(style, InlineStyle::Strike));
    } else if (tag == u"sup") {
        buildInlines(node.children, derived(style, InlineStyle::Superscript));
    } else if (tag == u"sub") {
        buildInlines(node.children, derived(style, InlineStyle::Subscript));
    } else if (tag == u"kbd") {
        insertText(node.textContent(), derived(style, InlineStyle::Key).format);
    } else if (tag == u"mark") {
        buildInlines(node.children, derived(style, InlineStyle::Mark));
    } else if (tag == u"small") {
        buildInlines(node.children, derived(style, InlineStyle::Small));
    } else if (tag == u"code") {
        insertText(node.textContent(), derived(style, InlineStyle::Code).format);
    } else if (tag == u"a") {
        // Formats under a link carry its target, so they are not kept.
        Styled link{style.format, 0};
        link.format.setAnchor(true);
        link.format.setAnchorHref(node.attribute(QStringLiteral("href")));
        link.format.setForeground(m_style.link);
        const QString title = node.attribute(QStringLiteral("title"));
        if (!title.isEmpty())
            link.format.setToolTip(title);
        if (const QString id = node.attribute(QStringLiteral("id")); !id.isEmpty())
            link.format.setAnchorNames({id});
        buildInlines(node.children, link);
    } else if (tag == u"br") {
        // Inserted straight into the document, so a `br` never starts a continuation block.
        m_cursor.insertText(QString(kLineSeparator), style.format);
    } else if (tag == u"img") {
        if (m_imageHandler) {
            // "120" and "120px" become 120 pixels. "50%" fails toInt, and 0 or anything over 10000
            // is dropped; the handler then sees no size for that side.
            if (node.hasAttribute(QStringLiteral("width")) || node.hasAttribute(QStringLiteral("height"))) {
                QTextCharFormat sized = style.format;
                for (const auto &[name, property] : {std::pair{u"width"_qs, kImageWidthProperty},
                                                     std::pair{u"height"_qs, kImageHeightProperty}}) {
                    // "120" and "120px" are pixels; percentages and junk are ignored.
                    QString value = node.attribute(name).trimmed();
                    if (value.endsWith(u"px"_qs))
                        value.chop(2);
                    bool ok = false;
                    const int pixels = value.toInt(&ok);
                    if (ok && pixels > 0 && pixels <= 10000)
                        sized.setProperty(property, pixels);
                }
                m_imageHandler(m_cursor, node, sized);
                return;
            }
            m_imageHandler(m_cursor, node, style.format);
        } else {
            // Without an image handler, the alt text, or a fixed notice when the alt is empty,
            // stands in for the picture.
            const QString alt = node.attribute(QStringLiteral("alt"));
            insertText(alt.isEmpty() ? QStringLiteral("image not found") : alt,
                       placeholderFormat(style.format, m_style.placeholderText));
        }
    } else if (tag == u"input") {
        // A task list checkbox: the item's block shows a checked or unchecked marker, and the
        // `input` itself adds no text.
        QTextBlockFormat blockFormat = m_cursor.blockFormat();
        blockFormat.setMarker(node.hasAttribute(QStringLiteral("checked"))
                                  ? QTextBlockFormat::MarkerType::Checked
                                  : QTextBlockFormat::MarkerType::Unchecked);
        m_cursor.setBlockFormat(blockFormat);
    } else {
        // Unknown inline elements (a `span`, say) show their children in the surrounding style.
        buildInlines(node.children, style);
    }
}

// Builds the items firstItem..endItem of a list, so a long list can come in several steps. Items
// before firstItem are still counted, so numbering goes on across steps: with start 5 and every
// child an `li`, the step that begins at item 20 starts at 25.
void PreviewDocumentBuilder::buildList(const MarkdownNode &list, Context &context, size_t firstItem,
                                       size_t endItem)
{
    settlePendingItem(context);
    QString bullet;
    int number = 1;
    if (list.tag == u"ol") {
        bool ok = false;
        const int start = list.attribute(QStringLiteral("start")).toInt(&ok);
        number = ok ? start : 1;
    } else {
        // Bullets follow nesting depth: disc at the top level, circle one level down, square from
        // the third level down. m_listDepth counts lists being built, so split steps of one list
        // start again from the same depth.
        static const QString bullets[] = {u"disc"_qs, u"circle"_qs, u"square"_qs};
        bullet = bullets[std::min(m_listDepth, 2)];
    }
    ++m_listDepth;
    Context itemContext = context;
    itemContext.indent = context.indent + 1;
    itemContext.topLevelText = false;
    endItem = std::min(endItem, list.children.size());
    for (size_t i = 0; i < endItem; ++i) {
        const MarkdownNode &item = list.children[i];
        // Non-item children take no number and build nothing.
        if (!item.is(QLatin1String("li")))
            continue;
        const int itemNumber = number++;
        if (i < firstItem)
            continue;
        m_pendingMarker = bullet.isEmpty() ? QString::number(itemNumber) + QLatin1Char('.') : bullet;
        m_pendingId = item.attribute(QStringLiteral("id"));
        buildBlocks(item.children, itemContext);
        // Runs after the item's content, so an item that built no block still gets a line with its
        // marker.
        settlePendingItem(itemContext); // an empty item still shows its marker
    }
    --m_listDepth;
    context.fresh = itemContext.fresh;
}

// Records a code or quote box over the blocks it covers, for the view to paint. The box's left
// edge is where the outer context starts, and its content goes right of that by the padding.
void PreviewDocumentBuilder::buildBox(const MarkdownNode &node, BoxKind kind, Context &context)
{
    settlePendingItem(context);
    const int first = m_cursor.block().blockNumber() + (context.fresh ? 0 : 1);
    QString language;
    Context inner = context;
    inner.topLevelText = false;
    inner.box = int(kind);
    if (kind == BoxKind::Code) {
        // A code block is one block (more if insertText splits it): the indentation is already in
        // the left margin, so the block's own indent is 0.
        inner.left = context.left + context.indent * m_document->indentWidth() + kCodePaddingX;
        QTextBlockFormat format = paragraphFormat(inner);
        format.setIndent(0);
        format.setRightMargin(kCodePaddingX);
        format.setTopMargin(kCodePaddingY);
        format.setBottomMargin(kCodePaddingY + 8);
        newBlock(context, format, m_codeBlockFormat);
        // A language here means colouring was left for later; it goes into the box so
        // PreviewCodeColours can colour the block when it is painted.
        language = buildCode(node);
    } else {
        inner.left = context.left + context.indent * m_document->indentWidth() + kQuotePadding;
        inner.indent = 0;
        const int before = m_document->blockCount();
        const bool wasFresh = context.fresh;
        buildBlocks(node.children, inner);
        context.fresh = inner.fresh;
        // When the children added no block and did not take over the fresh one, the quote was
        // empty and gets no box.
        if (m_document->blockCount() == before && inner.fresh == wasFresh)
            return; // an empty quote: no box
        // The first block gets the box's top padding added to its own margin, and the last block
        // gets the bottom padding and the usual gap.
        QTextBlock firstBlock = m_document->findBlockByNumber(first);
        QTextCursor top(firstBlock);
        QTextBlockFormat firstFormat = firstBlock.blockFormat();
        firstFormat.setTopMargin(firstFormat.topMargin() + kQuotePadding);
        top.setBlockFormat(firstFormat);
        QTextBlockFormat last = m_cursor.blockFormat();
        last.setBottomMargin(kQuotePadding + 8);
        m_cursor.setBlockFormat(last);
    }
    m_boxes.push_back({first,
                       m_cursor.block().blockNumber(),
                       kind,
                       context.left + context.indent * m_document->indentWidth(),
                       {},
                       std::move(language)});
}

// Shapes are cached by node address. They stay valid while the nodes live, and releaseNodes clears
// the cache with them.
const TableShape &PreviewDocumentBuilder::tableShape(const MarkdownNode &table)
{
    if (auto it = m_tableShapes.find(&table); it != m_tableShapes.end())
        return it->second;
    const qreal padding = m_tableCellFormat.leftPadding() + m_tableCellFormat.rightPadding();
    return m_tableShapes.emplace(&table, TableShape::of(table, m_baseFormat.font(), padding)).first->second;
}

// The rows firstRow..endRow of a table (all of them by default) as one QTextTable.
// The parts of a large table follow each other with nothing in between, with the
// same columns.
void PreviewDocumentBuilder::buildTable(const MarkdownNode &table, Context &context, size_t firstRow,
                                        size_t endRow)
{
    settlePendingItem(context);
    const TableShape &shape = tableShape(table);
    endRow = std::min(endRow, shape.rows.size());
    if (firstRow >= endRow)
        return;
    const int columns = shape.columns;
    if (shape.strategy() == TableShape::Strategy::TabStops) {
        buildTableRows(shape, context, firstRow, endRow);
        return;
    }

    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    format.setBottomMargin(endRow == shape.rows.size() ? kTableSpaceBelow : 0);
    const qreal left = context.left + context.indent * m_document->indentWidth();
    format.setLeftMargin(left);
    if (shape.fixedWidth > 0)
        format.setWidth(QTextLength(QTextLength::FixedLength, shape.fixedWidth));
    else
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints(shape.widths);
    // The empty block before the table (a fresh one) is shrunk to nothing, so a table after
    // another table part or at the top leaves no gap.
    if (context.fresh)
        makeSpacer();
    // Every cell has the same format (padding, the line under its row, the body
    // font). Setting it cell by cell was slow: it is set on one row, and the rows
    // inserted before that row copy its first cell's format.
    const int rows = int(endRow - firstRow);
    QTextTable *textTable = m_cursor.insertTable(1, columns, format);
    for (int c = 0; c < columns; ++c)
        textTable->cellAt(0, c).setFormat(m_tableCellFormat);
    // Rows inserted at 0 go above the formatted row and copy its cells: a part of 5 rows formats
    // one row and inserts four above it.
    if (rows > 1)
        textTable->insertRows(0, rows - 1);

    const Styled head = derived(m_baseStyle, InlineStyle::Strong);
    for (int r = 0; r < rows; ++r) {
        const TableShape::Row &row = shape.rows[firstRow + size_t(r)];
        int c = 0;
        for (const auto &cell : row.row->children) {
            // Cells past the shape's column count and non-cell children are skipped.
            if (!TableShape::isCell(cell) || c >= columns)
                continue;
            // The cursor jumps into each cell, so the block start bound goes back to 0 for
            // insertText's length check.
            m_cursor.setPosition(textTable->cellAt(r, c++).firstPosition());
            m_blockStartBound = 0;
            const QString align = cell.attribute(QStringLiteral("align"));
            if (align == u"center" || align == u"right") {
                QTextBlockFormat blockFormat;
                blockFormat.setAlignment(align == u"center" ? Qt::AlignHCenter : Qt::AlignRight);
                m_cursor.setBlockFormat(blockFormat);
            }
            buildInlines(cell.children, cell.tag == u"th" ? head : m_baseStyle);
            endInlines();
        }
    }
    leaveTable(textTable, context);
}

// A very wide table's rows firstRow..endRow as lines of text with the cells at the
// tab stops of their group of columns, one group under the other, each after the
// head row; lines that do not wrap. Every other row has the code fill.
void PreviewDocumentBuilder::buildTableRows(const TableShape &shape, Context &context, size_t firstRow,
                                            size_t endRow)
{
    settlePendingItem(context);
    QTextBlockFormat lineFormat = paragraphFormat(context);
    lineFormat.setBottomMargin(0);
    lineFormat.setTopMargin(0);
    lineFormat.setNonBreakableLines(true);
    // Lines are 160% tall and do not wrap, so the shaded rows stand apart and the columns stay at
    // their tab stops.
    lineFormat.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    const Styled head = derived(m_baseStyle, InlineStyle::Strong);
    std::vector<size_t> rows;
    for (size_t r = 0; r < shape.rows.size() && shape.rows[r].head; ++r) {
        if (r < firstRow)
            rows.push_back(r);
    }
    for (size_t r = firstRow; r < endRow; ++r)
        rows.push_back(r);
    // A line stays whole, however long.
    m_wholeRows = true;
    // Each group of columns repeats all the chosen rows with that group's tab positions. Shading
    // goes by the row's index in the table, so a row keeps its shade in every group and every
    // part.
    for (const TableShape::Group &group : shape.groups) {
        QTextBlockFormat format = lineFormat;
        format.setTabPositions(group.tabs);
        QTextBlockFormat shaded = format;
        shaded.setBackground(m_style.codeBackground);
        for (size_t i = 0; i < rows.size(); ++i) {
            const TableShape::Row &row = shape.rows[rows[i]];
            QTextBlockFormat blockFormat = rows[i] % 2 == 1 ? shaded : format;
            if (i + 1 == rows.size())
                blockFormat.setBottomMargin(12);
            newBlock(context, blockFormat, m_baseFormat);
            int c = 0;
            for (const auto &cell : row.row->children) {
                if (!TableShape::isCell(cell))
                    continue;
                const int column = c++;
                if (column < group.first)
                    continue;
                if (column >= group.end)
                    break;
                // A tab goes before every cell of the group but its first, moving the cell to the
                // next tab stop.
                if (column > group.first)
                    m_cursor.insertText(QStringLiteral("\t"), m_baseFormat);
                buildInlines(cell.children, cell.tag == u"th" || row.head ? head : m_baseStyle);
            }
        }
    }
    m_wholeRows = false;
}

// Qt keeps a block before and after every table. It is reused by whatever comes next; until
// then it is made as small as possible so it adds no visible gap.
void PreviewDocumentBuilder::leaveTable(QTextTable *table, Context &context)
{
    m_cursor.setPosition(table->lastPosition() + 1);
    m_blockStartBound = 0;
    makeSpacer();
    context.fresh = true;
}

// A block zero pixels high with a one-pixel font, so the block Qt keeps around a table takes up no
// visible height.
void PreviewDocumentBuilder::makeSpacer()
{
    QTextBlockFormat spacer;
    spacer.setLineHeight(0, QTextBlockFormat::FixedHeight);
    m_cursor.setBlockFormat(spacer);
    m_cursor.setBlockCharFormat(withPixelSize(baseCharFormat(), 1));
}

// An empty paragraph with a full-width horizontal ruler after it; inside a list item it comes
// after the item's marker line.
void PreviewDocumentBuilder::buildRule(Context &context)
{
    settlePendingItem(context);
    QTextBlockFormat format = paragraphFormat(context);
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                       QTextLength(QTextLength::PercentageLength, 100));
    newBlock(context, format, m_baseFormat);
}

} // namespace quillory
