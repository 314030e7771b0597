// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdowndocument.h"
#include "markdown/markdownnode.h"
#include "render/previewstyle.h"
#include "render/tableshape.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTableCellFormat>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QTextFrame;
class QTextTable;

namespace quillory {

// Builds the rendered view's QTextDocument from the element tree with QTextCursor.
//
// Every paragraph, heading, list item, table cell and code block is one QTextBlock,
// in document order (a paragraph longer than kMaxBlockChars goes on in further
// blocks; a table wider than TableShape::kTabStopColumns is lines of text, see tableshape.h); soft and hard
// line breaks are line separators (U+2028) inside a block. Headings carry their level
// (QTextBlockFormat::headingLevel) and their pixel size in the block's char format. Code blocks and block
// quotes are plain blocks inset by their padding (tables would make large documents slow to build and lay
// out); the view paints their rounded fill, as wide as their text, from boxes(). Links carry their target
// text as anchor href.
//
// List items are plain blocks indented by their nesting level; the first block of
// an item carries its marker (kListMarkerProperty) and the view paints it in the
// indent. Qt's own lists renumber and repaint every item of a list each time one
// is added, which made long lists (a document's footnotes) take seconds to build.
//
// The build can run in slices (buildSome) so a large document never blocks the
// window for long; it appends at the end only, so what is built stays valid. A long
// top-level list is built a few items per step.
class PreviewDocumentBuilder
{
public:
    enum class BoxKind { Code = 1, Quote = 2 };
    // A box around the blocks firstBlock..lastBlock (block numbers).
    struct Box
    {
        int firstBlock;
        int lastBlock;
        BoxKind kind;
        qreal inset;        // left edge of the box from the left edge of the text frame
        QColor accent = {}; // an alert's bar on the left edge; invalid for none
        // Code whose colours were left for later (MarkdownParser::CodeColours): its
        // language, for PreviewCodeColours; empty for none.
        QString language = {};
    };
    static constexpr qreal kCodePaddingX = 12;
    static constexpr qreal kCodePaddingY = 10;
    static constexpr qreal kQuotePadding = 8;
    static constexpr qreal kAlertBar = 4; // width of an alert's coloured bar
    // A table cell's padding and the rule under its row; the space below a table.
    static constexpr qreal kCellPaddingX = 12;
    static constexpr qreal kCellPaddingY = 8;
    static constexpr qreal kCellRule = 0.5;
    static constexpr qreal kTableSpaceBelow = 8;

    // A "details" block: its summary's block and the blocks a click on the summary
    // hides (firstBlock..lastBlock; none when firstBlock > lastBlock). Folds are in
    // document order, so a fold holding another comes before it.
    struct Fold
    {
        int summaryBlock;
        int firstBlock;
        int lastBlock;
    };

    // Property of a block format: the BoxKind of the innermost box holding it.
    static constexpr int kBoxKindProperty = QTextFormat::UserProperty + 1;
    // Property of the first block of a list item: its marker, "disc", "circle",
    // "square", or the item's number followed by a full stop ("3.").
    static constexpr int kListMarkerProperty = QTextFormat::UserProperty + 2;
    // Properties of the format handed to the image handler: the size an HTML "img"
    // asks for in pixels (width, height), when it gives one.
    static constexpr int kImageWidthProperty = QTextFormat::UserProperty + 3;
    static constexpr int kImageHeightProperty = QTextFormat::UserProperty + 4;
    // Property of the block of a "details" summary: the index of its fold in folds().
    static constexpr int kFoldProperty = QTextFormat::UserProperty + 5;
    // Property of the block an image placeholder starts for the rest of its
    // paragraph: an empty one goes when the paragraph ends.
    static constexpr int kPlaceholderRestProperty = QTextFormat::UserProperty + 6;
    // Property of the first block of an element with an "id" (a footnote): the id.
    // An inline element's id (a footnote reference) is an anchor name of its text.
    static constexpr int kAnchorIdProperty = QTextFormat::UserProperty + 7;
    // Property of a block that goes on with the paragraph of the block before it
    // (a long paragraph is laid out in parts): how the two texts join.
    static constexpr int kContinuesProperty = QTextFormat::UserProperty + 8;
    enum class Join { Straight = 1, LineBreak = 2 };
    // User state of a block the view hides only while its layout passes over it
    // (to show a place far below at once, see PreviewView::layOutAround): for find
    // and copy it is there as ever.
    static constexpr int kLaidOutLaterState = 0x4c4c;
    // The block is the reader's to see: not folded away in a "details".
    static bool isShown(const QTextBlock &block)
    {
        return block.isVisible() || block.userState() == kLaidOutLaterState;
    }
    // Room before a summary's text for its open/folded marker.
    static constexpr qreal kFoldMarkerWidth = 18;
    // The size to show an image of `natural` size at, as `format` asks for it
    // (one side given: the other keeps the proportions).
    static QSizeF requestedSize(QSizeF natural, const QTextCharFormat &format);
    // Items of a top-level list built in one step.
    static constexpr size_t kItemsPerStep = 32;
    // Qt lays a table out in one go, and a block too: a table of more cells than
    // this is built as several tables of whole rows, one after the other with the
    // same columns, each its own build step; a paragraph goes on in a new block
    // (without the gap between paragraphs) once its block holds this many
    // characters, and a top-level paragraph of many inline runs is built a number
    // of them per step. All of the text stays; it is laid out in parts.
    static constexpr int kCellsPerTablePart = 1500;
    static constexpr int kMaxBlockChars = 6000;
    static constexpr size_t kInlinesPerStep = 400;

    // Inserts one image at the cursor with the given format (which carries the
    // link anchor when the image sits in a link). Without a handler the image's
    // placeholder text is inserted.
    using ImageHandler =
        std::function<void(QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format)>;

    PreviewDocumentBuilder(QTextDocument *document, PreviewStyle style);

    void setImageHandler(ImageHandler handler) { m_imageHandler = std::move(handler); }
    // `count` blocks were added after block number `block` behind the builder's
    // back (a picture's stand-in): the boxes and folds below it move down.
    void blocksAdded(int block, int count);
    static void blocksAdded(std::vector<Box> &boxes, std::vector<Fold> &folds, int block, int count);
    // What a coloured code token ("hl-keyword", ...) adds to the code's own format.
    static QTextCharFormat codeTokenFormat(const QString &tokenClass, bool dark);

    using Nodes = std::shared_ptr<MarkdownDocument>;

    // Clears the document and prepares to build these nodes.
    void start(std::vector<MarkdownNode> nodes);
    // The same for a document that several builds share, or one still being parsed.
    void start(Nodes nodes);
    // Builds top-level nodes until `budgetMs` milliseconds have passed. True when
    // everything is built. The first call waits for the parser's first pass over the
    // text; after that the parser makes nodes faster than they are built, and a call
    // waits for it at most for its budget. The tree is kept until the builder goes
    // or releaseNodes() takes it.
    bool buildSome(int budgetMs);
    void buildAll();
    bool isDone() const;
    // Everything is built and the build's edit is closed: buildSome() returned true.
    bool isFinished() const { return !m_editOpen && isDone(); }
    // For a document nobody looks at until it is whole: the build is one edit, so Qt
    // scans the document's frames (tables) once at the end instead of after every
    // slice, which grows slow on long documents. Set before start().
    void setOneEdit(bool oneEdit) { m_oneEdit = oneEdit; }
    // Whether the first slice waits for the parser's first node however long it
    // takes (the default), or returns when its budget is spent, having built nothing.
    void setWaitForFirstNode(bool wait) { m_waitForFirstNode = wait; }
    // Hands over the tree (freeing a large one takes a while; the caller may do it
    // elsewhere).
    Nodes releaseNodes();

    const std::vector<Box> &boxes() const { return m_boxes; }
    const std::vector<Fold> &folds() const { return m_folds; }

    // Formats shared with the view (placeholders drawn after the build).
    QTextCharFormat baseCharFormat() const;
    static QTextCharFormat placeholderFormat(const QTextCharFormat &base, const QColor &color);

    // Plain text of a selection or block, as a reader would copy it: line
    // separators become line feeds, object characters (images) are dropped.
    static QString readableText(QString text);

private:
    struct Context
    {
        int indent = 0;           // list nesting level for blocks inside items
        qreal left = 0;           // inset of enclosing boxes, in pixels
        int box = 0;              // BoxKind of the innermost enclosing box, 0 for none
        bool fresh = false;       // the cursor sits in an empty block to be reused
        bool topLevelText = true; // text nodes here are raw HTML blocks, not inline runs
        Qt::Alignment align = {}; // from an HTML "align"; none: the default
    };

    // One step of the build: a top-level node, or a run of the items of a top-level
    // list, a run of the rows of a large table or of the inline runs of a long
    // paragraph (the footnotes' rule alone: RuleOnly).
    struct Step
    {
        enum class Kind : quint8 { Whole, ListItems, RuleOnly, TableRows, Inlines };
        const MarkdownNode *node;
        Kind kind = Kind::Whole;
        // Items of a list, rows of a table, inline children of a paragraph.
        size_t first = 0;
        size_t end = 0;
    };

    // A char format for inline content and the key under which formats derived from
    // it are kept (0: not kept, as under a link, whose format holds its target).
    // Building a format anew for every run of styled text, and having the document
    // compare it against its own, was a large part of the build.
    struct Styled
    {
        QTextCharFormat format;
        quint32 key = 0;
    };
    enum class InlineStyle : quint8 {
        Strong = 1,
        Emphasis,
        Strike,
        Code,
        Superscript,
        Subscript,
        Key,
        Mark,
        Small
    };
    Styled derived(const Styled &outer, InlineStyle style);
    static QTextCharFormat applyStyle(QTextCharFormat format, InlineStyle style, const PreviewStyle &colors);
    const Styled &headingStyle(int level);

    bool planMore(int waitMs);
    void planNode(const MarkdownNode &node);
    void planList(const MarkdownNode &list);
    void buildStep(const Step &step);
    // Builds `nodes` but `skip` (one of them, or none).
    void buildBlocks(const std::vector<MarkdownNode> &nodes, Context &context,
                     const MarkdownNode *skip = nullptr);
    void buildBlock(const MarkdownNode &node, Context &context);
    void newBlock(Context &context, QTextBlockFormat blockFormat, const QTextCharFormat &charFormat);
    void buildInlines(const std::vector<MarkdownNode> &nodes, const Styled &style);
    void buildInline(const MarkdownNode &node, const Styled &style);
    void insertText(const QString &text, const QTextCharFormat &format);
    // The inline content of a block is done: an empty block left for the rest of
    // the paragraph after an image placeholder goes.
    void endInlines();
    void buildList(const MarkdownNode &list, Context &context, size_t firstItem = 0,
                   size_t endItem = SIZE_MAX);
    void buildBox(const MarkdownNode &node, BoxKind kind, Context &context);
    // The language the code is to be coloured in later, or an empty string.
    QString buildCode(const MarkdownNode &pre);
    void buildAlert(const MarkdownNode &alert, const QString &kind, Context &context);
    void buildStyledParagraph(const MarkdownNode &node, Context &context);
    void buildDetails(const MarkdownNode &details, Context &context);
    static Context aligned(const Context &context, const MarkdownNode &node);
    const TableShape &tableShape(const MarkdownNode &table);
    void buildTable(const MarkdownNode &table, Context &context, size_t firstRow = 0,
                    size_t endRow = SIZE_MAX);
    void buildTableRows(const TableShape &shape, Context &context, size_t firstRow, size_t endRow);
    void planParagraph(const MarkdownNode &paragraph);
    void buildParagraphPart(const MarkdownNode &paragraph, size_t first, size_t end);
    void continueBlock(Join join);
    void buildRule(Context &context);
    void settlePendingItem(Context &context);
    void leaveTable(QTextTable *table, Context &context);
    void makeSpacer();
    QTextBlockFormat paragraphFormat(const Context &context);

    QPointer<QTextDocument> m_document;
    PreviewStyle m_style;
    ImageHandler m_imageHandler;
    QTextCursor m_cursor;
    // A position at or before the start of the cursor's block: the cursor's offset
    // in its block is at most its distance from here, which is all most text needs
    // to know (asking the document for the block costs two searches of its map).
    // 0 after the cursor went back or a block was joined to the one before.
    int m_blockStartBound = 0;
    Nodes m_nodes;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    size_t m_planned = 0; // top-level nodes planned into steps
    Context m_root;
    std::vector<Box> m_boxes;
    std::vector<Fold> m_folds;
    int m_listDepth = 0;
    bool m_oneEdit = false;
    bool m_waitForFirstNode = true;
    bool m_editOpen = false;
    // Set while a list item waits for its first block: that block gets this marker.
    QString m_pendingMarker;
    // The same for the id of a list item (a footnote).
    QString m_pendingId;
    // Formats reused for every run of text and every block: equal formats are looked
    // up by value in the document, and a shared copy keeps that cheap.
    QTextCharFormat m_baseFormat;
    QTextCharFormat m_codeBlockFormat;
    std::unordered_map<QString, QTextCharFormat> m_tokenFormats; // by token class
    QTextTableCellFormat m_tableCellFormat;
    Styled m_baseStyle;
    std::unordered_map<quint64, Styled> m_derivedStyles;
    std::vector<Styled> m_headingStyles;
    quint32 m_nextStyleKey = 1;
    struct ParagraphFormat
    {
        int indent;
        qreal left;
        int box;
        Qt::Alignment align;
        QTextBlockFormat format;
    };
    std::vector<ParagraphFormat> m_paragraphFormats;
    std::unordered_map<const MarkdownNode *, TableShape> m_tableShapes;
    bool m_wholeRows = false; // building a table's rows of text: no block is split
};

} // namespace quillory
