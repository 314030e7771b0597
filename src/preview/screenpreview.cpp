// The screen's preview section: the rendered view, its selection and context
// menu, links and anchors, and find in the rendered view.
#include "editor/markdowneditorscreenstate.h"

#include "platform/platform.h"
#include "preview/previewfindpanel.h"
#include "preview/previewlinks.h"
#include "preview/previewview.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

namespace quillory {

QWidget *MarkdownEditorScreenState::createPreviewPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("previewPane"));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(PreviewView::kMargin, PreviewView::kMargin, PreviewView::kMargin,
                               PreviewView::kMargin);
    m_previewView = new PreviewView(pane);
    m_previewView->setPreviewStyle(PreviewStyle::fromScheme(m_scheme));
    layout->addWidget(m_previewView);

    connect(this, &MarkdownEditorScreenState::markdownTextChanged, this, [this] {
        // Every edit marks the preview stale, but it re-renders only while preview mode is on and
        // the view is visible, so typing in edit mode does no rendering work until the view is
        // shown again.
        m_previewStale = true;
        if (m_isPreviewMode && m_previewView->isVisibleTo(this))
            renderPreview();
    });
    // Catches up on edits made while the view was hidden; a view that is already current is not
    // rebuilt.
    connect(m_previewView, &PreviewView::shown, this, [this] {
        if (m_previewStale)
            renderPreview();
    });
    connect(m_previewView, &PreviewView::paletteMayHaveChanged, this, [this] {
        // When the style's text and link colours still match the scheme, nothing needs rebuilding,
        // so a palette notice with no real change costs nothing.
        if (m_previewView->previewStyle().text == m_scheme.onSurface &&
            m_previewView->previewStyle().link == m_scheme.primary)
            return;
        // The theme changed: the colours are baked into the document.
        m_previewView->setPreviewStyle(PreviewStyle::fromScheme(m_scheme));
        // Marked stale even outside preview mode, so the next shown signal renders with the new
        // colours.
        m_previewStale = true;
        if (m_isPreviewMode)
            renderPreview();
    });
    // The selection and find matches point into the rendered document, so they are dropped on
    // every switch between modes.
    connect(this, &MarkdownEditorScreenState::previewModeChanged, this, [this] {
        clearPreviewSelection();
        clearPreviewFind();
    });
    connect(m_previewView, &PreviewView::selectionTextChanged, this,
            &MarkdownEditorScreenState::setPreviewSelectionText);
    connect(m_previewView, &PreviewView::secondaryButtonPressed, this,
            [this] { m_contextMenuSelectionText = m_previewSelectionText; });
    connect(m_previewView, &PreviewView::contextMenuWanted, this,
            &MarkdownEditorScreenState::showPreviewContextMenu);
    connect(m_previewView, &PreviewView::linkActivated, this,
            [this](const QString &href) { openPreviewLink(href); });

    // Ctrl+A in view mode; the shortcut lives and dies with the pane's visibility,
    // and a focused text field keeps its own select-all.
    auto *selectAll = new QShortcut(QKeySequence::SelectAll, pane);
    // With a window-wide context the shortcut fires even when the preview itself lacks focus;
    // selectAllPreview still ignores it outside preview mode.
    selectAll->setContext(Qt::WindowShortcut);
    connect(selectAll, &QShortcut::activated, this, &MarkdownEditorScreenState::selectAllPreview);
    return pane;
}

QScrollBar *MarkdownEditorScreenState::previewScrollBar() const
{
    // Returns null outside preview mode, so scrolling to anchors or find matches does nothing
    // while the editor is showing.
    if (!m_previewView || !m_isPreviewMode)
        return nullptr;
    return m_previewView->verticalScrollBar();
}

void MarkdownEditorScreenState::renderPreview()
{
    // The flag is cleared before rendering, so an edit signalled during the render marks the
    // preview stale again rather than being lost.
    m_previewStale = false;
    // The old selection belongs to the document about to be replaced, so it is dropped first.
    clearPreviewSelection();
    m_previewView->setMarkdown(m_markdownText, m_fileService.currentFile);
}

void MarkdownEditorScreenState::setPreviewSelectionText(const std::optional<QString> &text)
{
    m_previewSelectionText = text;
    // An empty string counts as no selection, just like nullopt: "" is stored, but has stays
    // false.
    const bool has = text && !text->isEmpty();
    // The text is always stored, but hasPreviewSelectionChanged is emitted only when the yes/no
    // state flips, not on every change of selected text.
    if (has == m_hasPreviewSelection)
        return;
    m_hasPreviewSelection = has;
    emit hasPreviewSelectionChanged(has);
}

void MarkdownEditorScreenState::clearPreviewSelection()
{
    if (m_previewView) {
        // The view's signals are blocked while its cursor is reset, so no selectionTextChanged
        // arrives midway; the state is then set explicitly on the line after the block.
        QSignalBlocker block(m_previewView);
        QTextCursor cursor = m_previewView->textCursor();
        cursor.clearSelection();
        m_previewView->setTextCursor(cursor);
    }
    setPreviewSelectionText(std::nullopt);
}

void MarkdownEditorScreenState::selectAllPreview()
{
    if (!m_previewView || !m_isPreviewMode)
        return;
    // finishBuild runs before the document is read here, as it also does in findHeadingParagraph
    // and runPreviewFind.
    m_previewView->finishBuild();
    m_previewView->selectAll();
}

bool MarkdownEditorScreenState::copyPreviewSelection()
{
    // Null or empty selection returns false and leaves the clipboard untouched.
    if (!m_previewSelectionText || m_previewSelectionText->isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(*m_previewSelectionText);
    return true;
}

void MarkdownEditorScreenState::showPreviewContextMenu(const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    // A new menu is made on each request, and WA_DeleteOnClose frees it once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The captured text is copied by value into the Copy action's lambda, so the action copies
    // what was selected at the right-click even if the selection changes while the menu is open.
    const std::optional<QString> captured = m_contextMenuSelectionText;
    if (captured && !captured->isEmpty()) {
        QAction *copy = menu->addAction(QStringLiteral("Copy"));
        copy->setShortcut(QKeySequence::Copy);
        connect(copy, &QAction::triggered, this,
                [text = *captured] { QGuiApplication::clipboard()->setText(text); });
    }
    QAction *all = menu->addAction(QStringLiteral("Select all"));
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, this, &MarkdownEditorScreenState::selectAllPreview);
    // popup returns at once instead of blocking the way exec would.
    menu->popup(globalPos);
}

// ---- Links and anchors

QCoro::Task<> MarkdownEditorScreenState::openPreviewLink(QString href)
{
    QPointer<MarkdownEditorScreenState> self(this);
    const LinkTarget target = PreviewLinks::classify(href, m_fileService.currentFile);
    // Anchor links scroll the current preview, Markdown links load another document with their
    // fragment, and External and LocalFile links both go to the platform opener; every other kind
    // ends in an error message or nothing.
    switch (target.kind) {
    case LinkTarget::Kind::Nothing:
        co_return;
    case LinkTarget::Kind::Invalid:
        co_await showError(QStringLiteral("Sorry, that link is not valid: ") + href, this);
        co_return;
    case LinkTarget::Kind::Anchor:
        scrollToAnchor(target.fragment);
        co_return;
    case LinkTarget::Kind::External:
        co_await launchExternal(target.url, href);
        co_return;
    case LinkTarget::Kind::NeedsSavedDocument:
        co_await showError(
            QStringLiteral("Relative links only work once the document is saved to disk:\n") + href, this);
        co_return;
    case LinkTarget::Kind::FileNotFound:
        co_await showError(QStringLiteral("Linked file not found:\n") + QDir::toNativeSeparators(target.path),
                           this);
        co_return;
    case LinkTarget::Kind::Markdown:
        co_await openLinkedMarkdown(target.path, target.fragment);
        co_return;
    case LinkTarget::Kind::LocalFile:
        // If opening fails, the error shows the native file path rather than the URL.
        co_await launchExternal(target.url, QDir::toNativeSeparators(target.path));
        co_return;
    case LinkTarget::Kind::Refused:
        // Programs and launchers are never started from a document.
        co_await showError(QStringLiteral("Sorry, unable to open this link:\n") +
                               QDir::toNativeSeparators(target.path),
                           this);
        co_return;
    }
}

QCoro::Task<> MarkdownEditorScreenState::openLinkedMarkdown(QString file, QString anchor)
{
    QPointer<MarkdownEditorScreenState> self(this);
    const Either<FileData> result = co_await m_fileService.loadFileFromPath(file);
    // The screen may be destroyed while the file loads; the QPointer turns null and the coroutine
    // stops before touching members.
    if (!self)
        co_return;
    if (result.isLeft()) {
        co_await showError(result.leftValue(), this);
        co_return;
    }
    const FileData loaded = result.rightValue();
    co_await updateState(loaded.text, loaded.file, false, HistoryMode::Push);
    // Checked again because updateState is awaited too.
    if (!self)
        co_return;
    // The new document starts at the top rather than at the previous document's scroll position;
    // outside preview mode there is no bar and this is skipped.
    if (QScrollBar *bar = previewScrollBar())
        bar->setValue(0);
    // The anchor search and focus change run in a callback through afterNextFrame rather than
    // directly here.
    afterNextFrame([this, anchor] {
        // A link written as "other.md#heading" lands on that heading.
        if (!anchor.isEmpty())
            scrollToAnchor(anchor);
        if (m_isPreviewMode)
            setFocus(Qt::OtherFocusReason);
        else if (QPlainTextEdit *editor = editorWidget())
            editor->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<> MarkdownEditorScreenState::launchExternal(QUrl uri, QString text)
{
    QPointer<MarkdownEditorScreenState> self(this);
    // The error is shown only when opening failed and the screen still exists.
    const bool opened = Platform::instance().openUrl(uri);
    if (!opened && self)
        co_await showError(QStringLiteral("Sorry, unable to open this link:\n") + text, this);
}

void MarkdownEditorScreenState::openMarkdownCheatsheet()
{
    if (!Platform::instance().openUrl(QUrl(QStringLiteral(QUILLORY_CHEATSHEET_URL))))
        showError(QStringLiteral("Sorry, unable to open the Markdown Cheatsheet in your browser."), this);
}

QString MarkdownEditorScreenState::slugify(const QString &text)
{
    return PreviewLinks::slugify(text);
}

QTextBlock MarkdownEditorScreenState::findHeadingParagraph(const QString &slug) const
{
    if (!m_previewView)
        return {};
    // finishBuild runs before the document is searched; the body font size goes to
    // findHeadingBlock along with the slug.
    m_previewView->finishBuild();
    return PreviewLinks::findHeadingBlock(m_previewView->document(), slug, PreviewStyle::kBodySize);
}

void MarkdownEditorScreenState::scrollToAnchor(QString anchor)
{
    QScrollBar *bar = previewScrollBar();
    if (anchor.isEmpty() || !bar)
        return;
    // Lowercased before lookup, so "#Intro" and "#intro" find the same heading.
    anchor = anchor.toLower();
    const QTextBlock block = findHeadingParagraph(anchor);
    if (block.isValid()) {
        const qreal top = m_previewView->blockRect(block).top();
        // Clamped to the bar's range: a heading at y 5000 with a maximum of 3000 scrolls to 3000.
        bar->setValue(qBound(0, qRound(top), bar->maximum()));
        return;
    }
    // When no heading block matches the slug, the position is estimated from where the heading
    // falls in the Markdown source instead.
    scrollToAnchorProportional(anchor);
}

void MarkdownEditorScreenState::scrollToAnchorProportional(const QString &slug)
{
    QScrollBar *bar = previewScrollBar();
    if (!bar)
        return;
    const std::optional<double> fraction = PreviewLinks::headingFractionInSource(m_markdownText, slug);
    if (!fraction)
        return;
    // The fraction is applied to the scroll maximum plus one viewport height: with fraction 0.5,
    // maximum 1400 and viewport 600, the target is 0.5 × 2000 = 1000.
    const double target = *fraction * (bar->maximum() + m_previewView->viewport()->height());
    bar->setValue(qBound(0, int(target), bar->maximum()));
}

// ---- Find in the rendered view

QWidget *MarkdownEditorScreenState::createPreviewFindPanel()
{
    m_previewFindWidget = new PreviewFindPanel(this);
    m_previewFindWidget->setSurface(m_scheme.surface);
    connect(m_previewFindWidget, &PreviewFindPanel::searchRequested, this,
            &MarkdownEditorScreenState::runPreviewFind);
    connect(m_previewFindWidget, &PreviewFindPanel::nextRequested, this,
            &MarkdownEditorScreenState::nextPreviewMatch);
    connect(m_previewFindWidget, &PreviewFindPanel::previousRequested, this,
            &MarkdownEditorScreenState::prevPreviewMatch);
    connect(m_previewFindWidget, &PreviewFindPanel::closeRequested, this,
            &MarkdownEditorScreenState::closePreviewFind);
    return m_previewFindWidget;
}

void MarkdownEditorScreenState::updatePreviewFindPanel()
{
    // Skipped while no panel exists.
    if (m_previewFindWidget)
        m_previewFindWidget->setMatches(int(m_previewMatches.size()), m_currentPreviewMatch);
}

void MarkdownEditorScreenState::showPreviewFind()
{
    // Find works only on the rendered view, so the request is ignored in edit mode.
    if (!m_isPreviewMode)
        return;
    // Each opening starts with an empty field.
    if (!m_isFindPanelOpen)
        m_previewFindWidget->reset();
    m_isFindPanelOpen = true;
    m_findFocusNode = m_previewFindWidget->searchField();
    m_previewFindWidget->setSurface(m_scheme.surface);
    updatePreviewFindPanel();
    // refreshChrome runs after the open flag is set, so the panel state it reads is already
    // current.
    refreshChrome();
    afterNextFrame([this] {
        if (m_findFocusNode)
            m_findFocusNode->setFocus(Qt::OtherFocusReason);
    });
}

void MarkdownEditorScreenState::closePreviewFind()
{
    m_isFindPanelOpen = false;
    clearPreviewFind();
    refreshChrome();
    // Focus goes back to the screen itself after the panel closes.
    afterNextFrame([this] { setFocus(Qt::OtherFocusReason); });
}

void MarkdownEditorScreenState::clearPreviewFind()
{
    m_previewMatches.clear();
    m_currentPreviewMatch = -1;
    // Clearing through setPreviewHighlightRects also clears the view's highlights and emits the
    // change signal.
    setPreviewHighlightRects({});
    updatePreviewFindPanel();
}

void MarkdownEditorScreenState::setPreviewHighlightRects(const QList<QRectF> &rects)
{
    // The rects are kept here and passed to the view; the signal is emitted even when the list has
    // not changed.
    m_previewHighlightRects = rects;
    if (m_previewView)
        m_previewView->setHighlightRects(rects);
    emit previewHighlightRectsChanged();
}

QTextBlock MarkdownEditorScreenState::previewParagraphAt(int index) const
{
    if (!m_previewView || index < 0)
        return {};
    // An index past the last block yields an invalid block, which callers test with isValid.
    return m_previewView->document()->findBlockByNumber(index);
}

void MarkdownEditorScreenState::runPreviewFind(const QString &query)
{
    // Both the query and each block's text are lowercased, so the search ignores case.
    const QString needle = query.toLower();
    m_previewMatches.clear();
    if (!needle.isEmpty() && m_previewView) {
        m_previewView->finishBuild();
        // Every block is scanned, and each match is stored as its block number plus start and end
        // offsets within that block.
        for (QTextBlock block = m_previewView->document()->begin(); block.isValid(); block = block.next()) {
            const QString text = block.text().toLower();
            qsizetype from = 0;
            while (true) {
                const qsizetype at = text.indexOf(needle, from);
                if (at < 0)
                    break;
                m_previewMatches.push_back({block.blockNumber(), int(at), int(at + needle.size())});
                // The search resumes after the match, so matches never overlap: "aa" in "aaaa"
                // matches at 0 and 2, not at 1.
                from = at + needle.size();
            }
        }
    }
    // The first match becomes current, or -1 when there is none, in which case
    // revealCurrentPreviewMatch clears the highlights.
    m_currentPreviewMatch = m_previewMatches.empty() ? -1 : 0;
    updatePreviewFindPanel();
    revealCurrentPreviewMatch();
}

void MarkdownEditorScreenState::nextPreviewMatch()
{
    if (m_previewMatches.empty())
        return;
    // Wraps from the last match back to the first: with 3 matches, 2 goes to 0.
    m_currentPreviewMatch = (m_currentPreviewMatch + 1) % int(m_previewMatches.size());
    updatePreviewFindPanel();
    revealCurrentPreviewMatch();
}

void MarkdownEditorScreenState::prevPreviewMatch()
{
    if (m_previewMatches.empty())
        return;
    m_currentPreviewMatch =
        m_currentPreviewMatch > 0 ? m_currentPreviewMatch - 1 : int(m_previewMatches.size()) - 1;
    updatePreviewFindPanel();
    revealCurrentPreviewMatch();
}

void MarkdownEditorScreenState::revealCurrentPreviewMatch()
{
    // An index out of range removes all highlights instead of showing a stale one.
    if (m_currentPreviewMatch < 0 || m_currentPreviewMatch >= int(m_previewMatches.size())) {
        setPreviewHighlightRects({});
        return;
    }
    const PreviewMatch match = m_previewMatches[size_t(m_currentPreviewMatch)];
    const QTextBlock block = previewParagraphAt(match.paragraphIndex);
    if (QScrollBar *bar = previewScrollBar(); bar && block.isValid()) {
        const QRectF rect = m_previewView->blockRect(block);
        const qreal viewport = m_previewView->viewport()->height();
        // Puts 30% of the spare viewport height above the block: with top 2000, viewport 600 and
        // height 40, the offset is 2000 − 0.3 × 560 = 1832.
        const qreal offset = rect.top() - 0.3 * (viewport - rect.height());
        bar->setValue(qBound(0, qRound(offset), bar->maximum()));
    }
    QPointer<MarkdownEditorScreenState> self(this);
    const QTextDocument *document = m_previewView ? m_previewView->document() : nullptr;
    // The rects are worked out after the next frame, once the scroll has been applied; the
    // document pointer is captured only to be compared, never read.
    afterNextFrame([self, match, document] {
        if (!self)
            return;
        const QTextBlock again = self->previewParagraphAt(match.paragraphIndex);
        // If the preview was rebuilt before the callback ran, the block now belongs to another
        // document, so nothing is drawn at stale positions.
        if (!again.isValid() || again.document() != document) {
            self->setPreviewHighlightRects({});
            return;
        }
        self->setPreviewHighlightRects(self->m_previewView->rangeRects(again, match.start, match.end));
    });
}

} // namespace quillory
