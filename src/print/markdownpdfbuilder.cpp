// SPDX-License-Identifier: MIT
#include "print/markdownpdfbuilder.h"

#include "render/markuppalette.h"
#include "render/previewimages.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

// Colours are fixed for print and do not follow the screen theme.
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
// The text width of a Letter page with margins of 40, and the picture height that
// leaves room for a line of text on the page.
constexpr qreal kMaxPictureWidth = 532;
constexpr qreal kMaxPictureHeight = 680;
// A picture's pixel is a CSS pixel, 3/4 of a point; pictures are held at no more
// than 300 dots per inch of the width they print at.
constexpr qreal kPointsPerPixel = 0.75;
// 300 / 72 is about 4.17 pixels per point, so a picture at full width is held at most ceil(532 ×
// 300 / 72) = 2217 pixels wide.
constexpr qreal kPixelsPerPoint = 300.0 / 72.0;

bool isOneOf(const MarkdownNode &node, std::initializer_list<const char *> tags)
{
    // Text nodes never match, whatever their content.
    if (!node.isElement())
        return false;
    for (const char *tag : tags) {
        if (node.tag == QLatin1String(tag))
            return true;
    }
    return false;
}

} // namespace

MarkdownPdfBuilder::MarkdownPdfBuilder(PrintService::Theme theme, std::optional<QString> documentFile)
    : m_theme(std::move(theme)), m_documentFile(std::move(documentFile))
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
    // Each node's blocks are appended in order, so one node may add several blocks or none.
    for (const MarkdownNode &node : nodes)
        blocks += buildBlock(node);
    return blocks;
}

QList<PdfBlockPtr> MarkdownPdfBuilder::buildBlock(const MarkdownNode &node) const
{
    if (node.isText()) {
        // Trimmed first, so whitespace-only text between blocks adds nothing.
        const QString text = node.text.trimmed();
        if (text.isEmpty())
            return {};
        return {pdf::richText({text, baseStyle(), {}}, true), pdf::gap(kParagraphGap)};
    }
    // Indexed by level − 1: h1 prints at 22, h6 at 11, the body size.
    static const qreal headingSizes[] = {22, 18, 15, 13, 12, 11};
    // Only two-character tags of the form "h" plus a digit count; "hr" reaches this test but gets
    // digitValue −1 and falls through to its own branch.
    if (const QString &tag = node.tag; tag.size() == 2 && tag[0] == QLatin1Char('h')) {
        const int level = tag[1].digitValue();
        if (level >= 1 && level <= 6)
            return heading(node, headingSizes[level - 1]);
    }
    if (node.is(QLatin1String("p"))) {
        // The alert title paragraph is skipped because alert() builds the title itself from the
        // alert's first child.
        if (node.attribute(QStringLiteral("class")) == u"markdown-alert-title")
            return {};
        return flowing(node);
    }
    if (node.is(QLatin1String("img")))
        return flowing(node);
    if (node.is(QLatin1String("div"))) {
        // An empty kind means an ordinary div, whose children are built in its place.
        const QString kind = MarkupPalette::alertKind(node.attribute(QStringLiteral("class")));
        if (!kind.isEmpty())
            return {alert(node, kind), pdf::gap(kParagraphGap)};
        return buildBlocks(node.children);
    }
    if (node.is(QLatin1String("summary")) || node.is(QLatin1String("dt")))
        return {pdf::richText(spanFromChildren(node.children, baseStyle().withBold()), true),
                pdf::gap(node.is(QLatin1String("dt")) ? 2 : kParagraphGap)};
    if (node.is(QLatin1String("dd")))
        return {pdf::indent(QMarginsF(20, 0, 0, 0), pdf::column(buildBlocks(node.children), true))};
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
    // Any other element with children passes them through as blocks; a childless one flows as a
    // paragraph.
    if (!node.children.empty())
        return buildBlocks(node.children);
    return flowing(node);
}

QList<PdfBlockPtr> MarkdownPdfBuilder::heading(const MarkdownNode &element, qreal size) const
{
    const TextStyle style = baseStyle().withSize(size).withBold();
    // Headings of 18 points or more (h1, h2) get 12 points of space above, smaller ones 8.
    return {pdf::gap(size >= 18 ? 12 : 8), pdf::richText(spanFromChildren(element.children, style), true),
            pdf::gap(4)};
}

QList<PdfBlockPtr> MarkdownPdfBuilder::flowing(const MarkdownNode &element) const
{
    // An "img" on its own (raw HTML) is its own content.
    const std::vector<MarkdownNode> self{element};
    // A copy of the img is wrapped in a one-element vector so it goes through inlineBlock the same
    // way a paragraph's children do.
    const std::vector<MarkdownNode> &children = element.is(QLatin1String("img")) ? self : element.children;
    // The align value is compared ignoring case, so "CENTER" also centres.
    const bool centred =
        element.attribute(QStringLiteral("align")).compare(u"center", Qt::CaseInsensitive) == 0;
    return {inlineBlock(children, baseStyle(), true, centred), pdf::gap(kParagraphGap)};
}

PdfBlockPtr MarkdownPdfBuilder::inlineBlock(const std::vector<MarkdownNode> &children, const TextStyle &style,
                                            bool continues, bool centred) const
{
    // With no picture anywhere among the children, the result is one rich-text block.
    if (!hasPicture(children))
        return pdf::richText(spanFromChildren(children, style), continues);
    // The text between pictures, each run with the look its elements give it.
    QList<PdfBlockPtr> blocks;
    TextSpan pending{{}, style, {}};
    // Flushes the collected text as one block; a run made only of whitespace-only spans is
    // dropped, so the space between two pictures makes no empty line.
    const auto endText = [&] {
        const bool blank =
            std::all_of(pending.children.cbegin(), pending.children.cend(),
                        [](const TextSpan &s) { return s.text.trimmed().isEmpty() && s.children.isEmpty(); });
        if (!blank)
            blocks.append(pdf::richText(pending, continues));
        pending.children.clear();
    };
    const std::function<void(const MarkdownNode &, const TextStyle &)> walk = [&](const MarkdownNode &node,
                                                                                  const TextStyle &current) {
        if (node.is(QLatin1String("img"))) {
            // A picture that cannot be shown returns nullopt; the img then falls through and
            // becomes an inline span with its alt text.
            if (const std::optional<Picture> shown = picture(node)) {
                endText();
                blocks.append(pdf::image(shown->image, shown->size, centred));
                return;
            }
        }
        if (node.isElement() && hasPicture(node.children)) {
            // An element around a picture (a link, emphasis): its look goes to its text.
            const TextStyle inner = inlineSpan(MarkdownNode::makeElement(node.tag), current).style;
            for (const MarkdownNode &child : node.children)
                walk(child, inner);
            return;
        }
        pending.children.append(inlineSpan(node, current));
    };
    for (const MarkdownNode &child : children)
        walk(child, style);
    endText();
    // A single block is returned as is, without a column around it.
    if (blocks.size() == 1)
        return blocks.constFirst();
    return pdf::column(std::move(blocks), continues);
}

bool MarkdownPdfBuilder::hasPicture(const std::vector<MarkdownNode> &children) const
{
    for (const MarkdownNode &child : children) {
        if (!child.isElement())
            continue;
        // The search goes down through nested elements, so a picture inside a link inside emphasis
        // is still found.
        if (child.is(QLatin1String("img")) || hasPicture(child.children))
            return true;
    }
    return false;
}

std::optional<MarkdownPdfBuilder::Picture> MarkdownPdfBuilder::picture(const MarkdownNode &image) const
{
    // No network while printing: a web picture prints as its description.
    const ImageSource source = resolveImageSource(image.attribute(QStringLiteral("src")), m_documentFile);
    const int heldWidth = int(std::ceil(kMaxPictureWidth * kPixelsPerPoint));
    // Files are keyed by path and data images by hash and length, so a repeated picture is decoded
    // only once per builder.
    QString key;
    if (source.kind == ImageSource::Kind::File)
        key = QStringLiteral("file:") + source.path;
    else if (source.kind == ImageSource::Kind::Data)
        key = QStringLiteral("data:") + QString::number(qHash(source.data), 16) + u':' +
              QString::number(source.data.size());
    else
        return std::nullopt;
    auto known = m_pictures.constFind(key);
    if (known == m_pictures.constEnd()) {
        const QImage read = source.kind == ImageSource::Kind::File
                                ? PreviewImages::readFile(source.path, heldWidth)
                                : PreviewImages::decode(source.data, heldWidth);
        // A failed read is cached too, as a null image, so it is not retried.
        known = m_pictures.insert(key, read);
    }
    const QImage decoded = *known;
    if (decoded.isNull())
        return std::nullopt;
    // The size it asks for: its own, or what the HTML gives ("120", "120px").
    QSizeF size = decoded.deviceIndependentSize();
    qreal asked[2] = {0, 0};
    const QString names[2] = {QStringLiteral("width"), QStringLiteral("height")};
    for (int i = 0; i < 2; ++i) {
        QString value = image.attribute(names[i]).trimmed();
        if (value.endsWith(u"px"))
            value.chop(2);
        bool ok = false;
        const int pixels = value.toInt(&ok);
        // Only whole numbers from 1 to 10000 count: "120px" gives 120, while "50%" or "0" is
        // ignored.
        if (ok && pixels > 0 && pixels <= 10000)
            asked[i] = pixels;
    }
    // Both sizes given are used as they are; with only one, the other scales to keep the
    // proportions: width 120 on a 400×300 image gives 120×90.
    if (asked[0] > 0 && asked[1] > 0)
        size = QSizeF(asked[0], asked[1]);
    else if (asked[0] > 0 && size.width() > 0)
        size = QSizeF(asked[0], size.height() * asked[0] / size.width());
    else if (asked[1] > 0 && size.height() > 0)
        size = QSizeF(size.width() * asked[1] / size.height(), asked[1]);
    // Pixels become points: 120×90 pixels prints at 90×67.5 points.
    size *= kPointsPerPixel;
    // A zero width or height from any of the steps above gives no picture at all.
    if (size.isEmpty())
        return std::nullopt;
    // The width is fitted where the block is laid out; a picture taller than a page
    // shrinks here, keeping its proportions.
    if (size.height() > kMaxPictureHeight)
        size = QSizeF(size.width() * kMaxPictureHeight / size.height(), kMaxPictureHeight);
    return Picture{decoded, size};
}

QList<PdfBlockPtr> MarkdownPdfBuilder::list(const MarkdownNode &element, bool ordered) const
{
    QList<PdfBlockPtr> blocks;
    int number = 0;
    for (const MarkdownNode &child : element.children) {
        // Anything other than li is skipped and does not advance the count.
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
    const PdfBlockPtr content = hasBlocks ? pdf::column(buildBlocks(item.children), false)
                                          : inlineBlock(item.children, baseStyle(), false, false);
    BoxStyle markerBox;
    markerBox.width = 20;
    // Every marker sits in a 20-point box, so item text lines up whatever the marker's width.
    const PdfBlockPtr markerBlock = pdf::box(markerBox, pdf::richText({marker, baseStyle(), {}}, false));
    // Items are indented 12 points and spaced 3 points apart.
    return pdf::indent(QMarginsF(12, 0, 0, 3), pdf::stackingRow({markerBlock, content}));
}

PdfBlockPtr MarkdownPdfBuilder::blockquote(const MarkdownNode &element) const
{
    BoxStyle style;
    style.padding = QMarginsF(10, 2, 0, 2);
    style.borders.left = BorderSide{3, kQuoteBar};
    style.yieldsWhenNarrow = true;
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
    // Token colours are used only when the pre holds exactly one child with more than one piece;
    // otherwise the block prints its whole text in one style.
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
            // Classes with no colour in the light set keep the plain code style.
            if (const QColor color = MarkupPalette::codeColor(tokenClass, false); color.isValid())
                token.color = color;
            // Comment tokens are italic as well as coloured.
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
    const QString &iconFamily = m_theme.iconFamily;
    // Without an icon font, the title shows the word alone.
    if (!iconFamily.isEmpty()) {
        TextStyle icon = titleStyle;
        icon.families = QStringList{iconFamily};
        icon.bold = false;
        title.children.append({QString(MarkupPalette::alertIconCodePoint(kind)), icon, {}});
        title.children.append({QStringLiteral(" "), titleStyle, {}});
    }
    // The title word comes from the first child's text, the title paragraph that buildBlock leaves
    // out, and falls back to the kind when the alert is empty.
    const QString word = element.children.empty() ? kind : element.children.front().textContent();
    title.children.append({word, titleStyle, {}});
    QList<PdfBlockPtr> blocks{pdf::richText(std::move(title), false), pdf::gap(4)};
    // All the children are built, but the title paragraph among them adds no blocks.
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
        // Table text is 10 points, and bold only in thead.
        TextStyle style = baseStyle().withSize(10);
        style.bold = header;
        for (const MarkdownNode &tr : section.children) {
            if (!tr.is(QLatin1String("tr")))
                continue;
            PdfTableRow row;
            if (header)
                row.fill = kHeaderFill;
            for (const MarkdownNode &cell : tr.children) {
                // Children other than th and td are skipped, so a row holds only its real cells.
                if (!isOneOf(cell, {"th", "td"}))
                    continue;
                row.cells.append(
                    pdf::padding(QMarginsF(5, 5, 5, 5), inlineBlock(cell.children, style, true, false)));
            }
            rows.append(std::move(row));
        }
    }
    // All cells share a 0.5-point line in kTableLine.
    return pdf::table(std::move(rows), BorderSide{0.5, kTableLine});
}

TextSpan MarkdownPdfBuilder::spanFromChildren(const std::vector<MarkdownNode> &children,
                                              const TextStyle &style) const
{
    TextSpan span;
    span.style = style;
    // One child span per node, all starting from the same style.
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
        // Inline code is 0.92 of the surrounding size: 11 points becomes 10.12.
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
        // A picture that reaches here without alt text adds an empty span; with alt it prints as
        // "[image: alt]" in grey italics.
        if (alt.isEmpty())
            return {{}, style, {}};
        return {QStringLiteral("[image: ") + alt + QLatin1Char(']'),
                style.withItalic().withColor(kImagePlaceholder),
                {}};
    }
    // Unknown inline elements keep the style unchanged and pass it on to their children.
    return spanFromChildren(node.children, style);
}

} // namespace quillory
