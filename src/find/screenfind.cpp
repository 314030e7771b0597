// The screen's side of the find/replace panel: opening it, closing it, and the
// fresh panel for each opening.
#include "editor/markdowneditorscreenstate.h"

#include "editor/codeeditor.h"

#include "find/codefindpanelslot.h"
#include "find/codefindpanelview.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace quillory {

QWidget *MarkdownEditorScreenState::createFindPanel()
{
    return new CodeFindPanelSlot(
        [this](QWidget *parent) {
            // The editor is looked up when the panel opens, not when the screen is
            // built, so the panel always works on the editor that is on screen.
            auto *panel = new CodeFindPanelView(
                editorWidget(), [this] { closeFindPanel(); }, parent);
            // The change tracking keeps the text anyway: reading it there is cheaper
            // than from the document, and a Replace All need not be read back.
            panel->setTextShare(
                {[this] { return m_editor->isLoading() ? QString() : editorText(); },
                 [this](const QList<qint64> &starts, qint64 length, const QString &replacement) {
                     expectReplacement(starts, length, replacement);
                 }});
            m_findFocusNode = panel->findField();
            m_replaceFocusNode = panel->replaceField();
            return panel;
        },
        this);
}

void MarkdownEditorScreenState::showFindDialog()
{
    if (m_isPreviewMode)
        return;
    m_isFindPanelOpen = true;
    refreshChrome();
    afterNextFrame([this] {
        if (m_findFocusNode)
            m_findFocusNode->setFocus(Qt::OtherFocusReason);
    });
}

void MarkdownEditorScreenState::closeFindPanel()
{
    m_isFindPanelOpen = false;
    refreshChrome();
    afterNextFrame([this] {
        if (QPlainTextEdit *editor = editorWidget())
            editor->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace quillory
