// SPDX-License-Identifier: MIT
#include "print/markdownpdfbuilder.h"

#include "app/markuppalette.h"
#include "editor/materialicon.h"

namespace quillory {

namespace {

const QColor kCodeBackground(238, 238, 238);
const QColor kHeaderFill(224, 224, 224);
const QColor kTableLine(158, 158, 158);
const QColor kQuoteBar(189, 189, 189);
const QColor kLink(21, 101, 192);
const QColor kImagePlaceholder(97, 97, 97);
const QColor kMarkFill(255, 235, 150);

constexpr qreal kBaseSize = 11;
constexpr qreal kBaseLineSpacing = 2.2;
constexpr qreal kParagraphGap = 8;

bool isOneOf(const MarkdownNode &node, std::initializer_list<const char *> tags)
{
    if (!node.isElement())
        return false;
    for (const char *tag : tags) {
        if (node.tag == QLatin1String(tag))
            return true;
    }
    return false;
}

} // namespace

MarkdownPdfBuilder::MarkdownPdfBuilder(PrintService::Theme theme) : m_theme(std::move(theme))
{}

TextStyle MarkdownPdfBuilder::baseStyle() const
{
    TextStyle style;
    style.families = m_theme.sans();
    style.size = kBaseSize;
    style.lineSpacing = kBaseLineSpacing;
    return style;
}

QList<PdfBlockPtr> MarkdownPdfBuilder::buildBlocks(const std::vector<MarkdownNode> &nodes) const
{
    QList<PdfBlockPtr> blocks;
    for (const MarkdownNode &node : nodes)
        blocks += buildBlock(node);
    return blocks;
}

QList<PdfBlockPtr> MarkdownPdfBuilder::buildBlock(const MarkdownNode &node) const
{
    if (node.isText()) {
        const QString text = node.text.trimmed();
        if (text.isEmpty())
            return {};
        return {pdf::richText({text, baseStyle(), {}}, true), pdf::gap(kParagraphGap)};
    }
    static const qreal headingSizes[] = {22, 18, 15, 13, 12, 11};
    if (node.tag.size() == 2 && node.tag[0] == QLatin1Char('h')) {
        const int level = node.tag[1].digitValue();
        if (level >= 1 && level <= 6)
            return heading(node, headingSizes[level - 1]);
    }
    if (node.is(QLatin1String("p"))) {
        if (node.attribute(QStringLiteral("class")) == u"markdown-alert-title")
            return {};
        return flowing(node);
    }
    if (node.is(QLatin1String("img")))
        return flowing(node);
    if (node.is(QLatin1String("div"))) {
        const QString kind = MarkupPalette::alertKind(node.attribute(QStringLiteral("class")));
        if (!kind.isEmpty())
            return {alert(node, kind), pdf::gap(kParagraphGap)};
        return buildBlocks(node.children);
    }
    if (node.is(QLatin1String("summary")) || node.is(QLatin1String("dt")))
        return {pdf::richText(spanFromChildren(node.children, baseStyle().withBold()), true),
                pdf::gap(node.is(QLatin1String("dt")) ? 2 : kParagraphGap)};
    if (node.is(QLatin1String("dd")))
        return {pdf::padding(QMarginsF(20, 0, 0, 0), pdf::column(buildBlocks(node.children), true))};
    if (node.is(QLatin1String("pre")))
        return {codeBlock(node), pdf::gap(kParagraphGap)};
    if (node.is(QLatin1String("blockquote")))
        return {blockquote(node), pdf::gap(kParagraphGap)};
    if (node.is(QLatin1String("ul")))
        return list(node, false);
    if (node.is(QLatin1String("ol")))
        return list(node, true);
    if (node.is(QLatin1String("hr")))
        return {pdf::gap(6), pdf::divider(1, 0.5, kTableLine), pdf::gap(6)};
    if (node.is(QLatin1String("table")))
        return {table(node), pdf::gap(kParagraphGap)};
    if (!node.children.empty())
        return buildBlocks(node.children);
    return flowing(node);
}

QList<PdfBlockPtr> MarkdownPdfBuilder::heading(const MarkdownNode &element, qreal size) const
{
    const TextStyle style = baseStyle().withSize(size).withBold();
    return {pdf::gap(size >= 18 ? 12 : 8), pdf::richText(spanFromChildren(element.children, style), true),
            pdf::gap(4)};
}

QList<PdfBlockPtr> MarkdownPdfBuilder::flowing(const MarkdownNode &element) const
{
    return {pdf::richText(spanFromChildren(element.children, baseStyle()), true), pdf::gap(kParagraphGap)};
}

QList<PdfBlockPtr> MarkdownPdfBuilder::list(const MarkdownNode &element, bool ordered) const
{
    QList<PdfBlockPtr> blocks;
    int number = 0;
    for (const MarkdownNode &child : element.children) {
        if (!child.is(QLatin1String("li")))
            continue;
        ++number;
        // Printed lists count from 1 whatever number the source starts at.
        const QString marker = ordered ? QStringLiteral("%1.").arg(number) : QStringLiteral("\u2022");
        blocks.append(listItem(child, marker));
    }
    if (!blocks.isEmpty())
        blocks.append(pdf::gap(4));
    return blocks;
}

PdfBlockPtr MarkdownPdfBuilder::listItem(const MarkdownNode &item, const QString &marker) const
{
    bool hasBlocks = false;
    for (const MarkdownNode &child : item.children)
        hasBlocks = hasBlocks ||
                    isOneOf(child, {"p", "ul", "ol", "blockquote", "pre", "table", "div", "details", "dl"});
    const PdfBlockPtr content = hasBlocks
                                    ? pdf::column(buildBlocks(item.children), false)
                                    : pdf::richText(spanFromChildren(item.children, baseStyle()), false);
    BoxStyle markerBox;
    markerBox.width = 20;
    const PdfBlockPtr markerBlock = pdf::box(markerBox, pdf::richText({marker, baseStyle(), {}}, false));
    return pdf::padding(QMarginsF(12, 0, 0, 3), pdf::row({markerBlock, content}));
}

PdfBlockPtr MarkdownPdfBuilder::blockquote(const MarkdownNode &element) const
{
    BoxStyle style;
    style.padding = QMarginsF(10, 2, 0, 2);
    style.borders.left = BorderSide{3, kQuoteBar};
    return pdf::box(style, pdf::column(buildBlocks(element.children), true));
}

PdfBlockPtr MarkdownPdfBuilder::codeBlock(const MarkdownNode &element) const
{
    TextStyle style;
    style.families = m_theme.mono();
    style.size = 9;
    style.lineSpacing = 1.6;
    BoxStyle box;
    box.padding = QMarginsF(8, 8, 8, 8);
    box.fill = kCodeBackground;
    box.radius = 4;
    TextSpan span{{}, style, {}};
    const MarkdownNode *code = element.children.size() == 1 ? &element.children.front() : nullptr;
    if (!code || code->children.size() <= 1) {
        span.text = element.textContent();
    } else {
        // Coloured pieces in the light set: paper is white whatever the theme.
        for (const MarkdownNode &piece : code->children) {
            if (piece.isText()) {
                span.children.append({piece.text, style, {}});
                continue;
            }
            TextStyle token = style;
            const QString tokenClass = piece.attribute(QStringLiteral("class"));
            if (const QColor color = MarkupPalette::codeColor(tokenClass, false); color.isValid())
                token.color = color;
            token.italic = tokenClass == u"hl-comment";
            span.children.append({piece.textContent(), token, {}});
        }
    }
    // The block's last line feed ends it; it starts no empty line.
    if (!span.children.isEmpty()) {
        QString &last = span.children.back().text;
        if (last.endsWith(QLatin1Char('\n')))
            last.chop(1);
    } else if (span.text.endsWith(QLatin1Char('\n'))) {
        span.text.chop(1);
    }
    return pdf::box(box, pdf::richText(std::move(span), false));
}

PdfBlockPtr MarkdownPdfBuilder::alert(const MarkdownNode &element, const QString &kind) const
{
    const QColor color = MarkupPalette::alertColor(kind, false);
    TextStyle titleStyle = baseStyle().withBold().withColor(color);
    TextSpan title{{}, titleStyle, {}};
    const QString iconFamily = materialIconFamily();
    if (!iconFamily.isEmpty()) {
        TextStyle icon = titleStyle;
        icon.families = QStringList{iconFamily};
        icon.bold = false;
        title.children.append({QString(MarkupPalette::alertIconCodePoint(kind)), icon, {}});
        title.children.append({QStringLiteral(" "), titleStyle, {}});
    }
    const QString word = element.children.empty() ? kind : element.children.front().textContent();
    title.children.append({word, titleStyle, {}});
    QList<PdfBlockPtr> blocks{pdf::richText(std::move(title), false), pdf::gap(4)};
    blocks += buildBlocks(element.children);
    BoxStyle style;
    style.padding = QMarginsF(10, 2, 0, 2);
    style.borders.left = BorderSide{3, color};
    return pdf::box(style, pdf::column(std::move(blocks), true));
}

PdfBlockPtr MarkdownPdfBuilder::table(const MarkdownNode &element) const
{
    QList<PdfTableRow> rows;
    for (const MarkdownNode &section : element.children) {
        if (!section.isElement())
            continue;
        const bool header = section.is(QLatin1String("thead"));
        TextStyle style = baseStyle().withSize(10);
        style.bold = header;
        for (const MarkdownNode &tr : section.children) {
            if (!tr.is(QLatin1String("tr")))
                continue;
            PdfTableRow row;
            if (header)
                row.fill = kHeaderFill;
            for (const MarkdownNode &cell : tr.children) {
                if (!isOneOf(cell, {"th", "td"}))
                    continue;
                row.cells.append(pdf::padding(QMarginsF(5, 5, 5, 5),
                                              pdf::richText(spanFromChildren(cell.children, style), true)));
            }
            rows.append(std::move(row));
        }
    }
    return pdf::table(std::move(rows), BorderSide{0.5, kTableLine});
}

TextSpan MarkdownPdfBuilder::spanFromChildren(const std::vector<MarkdownNode> &children,
                                              const TextStyle &style) const
{
    TextSpan span;
    span.style = style;
    span.children.reserve(qsizetype(children.size()));
    for (const MarkdownNode &child : children)
        span.children.append(inlineSpan(child, style));
    return span;
}

TextSpan MarkdownPdfBuilder::inlineSpan(const MarkdownNode &node, const TextStyle &style) const
{
    if (node.isText())
        return {node.text, style, {}};
    if (node.is(QLatin1String("strong")))
        return spanFromChildren(node.children, style.withBold());
    if (node.is(QLatin1String("em")))
        return spanFromChildren(node.children, style.withItalic());
    if (node.is(QLatin1String("del"))) {
        TextStyle struck = style;
        struck.lineThrough = true;
        return spanFromChildren(node.children, struck);
    }
    if (node.is(QLatin1String("code"))) {
        TextStyle code = style;
        code.families = m_theme.mono();
        code.size = style.size * 0.92;
        code.background = kCodeBackground;
        return {node.textContent(), code, {}};
    }
    if (node.is(QLatin1String("a"))) {
        TextStyle link = style.withColor(kLink);
        link.underline = true;
        return spanFromChildren(node.children, link);
    }
    if (node.is(QLatin1String("br")))
        return {QStringLiteral("\n"), style, {}};
    if (node.is(QLatin1String("kbd"))) {
        TextStyle key = style;
        key.families = m_theme.mono();
        key.size = style.size * 0.85;
        key.background = kCodeBackground;
        return {node.textContent(), key, {}};
    }
    if (node.is(QLatin1String("mark"))) {
        TextStyle marked = style;
        marked.background = kMarkFill;
        return spanFromChildren(node.children, marked);
    }
    if (node.is(QLatin1String("small")) || node.is(QLatin1String("sub")) ||
        (node.is(QLatin1String("sup")) && node.attribute(QStringLiteral("class")).isEmpty()))
        return spanFromChildren(node.children, style.withSize(style.size * 0.8));
    if (node.is(QLatin1String("img"))) {
        const QString alt = node.attribute(QStringLiteral("alt"));
        if (alt.isEmpty())
            return {{}, style, {}};
        return {QStringLiteral("[image: ") + alt + QLatin1Char(']'),
                style.withItalic().withColor(kImagePlaceholder),
                {}};
    }
    return spanFromChildren(node.children, style);
}

} // namespace quillory
