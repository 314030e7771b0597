#include "editor/markdowneditorscreenstate.h"

#include <QPlainTextEdit>

// Scaffolding: placeholder definitions so the screen links while this part is
// being built. Each is deleted as the real one lands; the file goes with the last.
namespace quillory {

bool MarkdownEditorScreenState::copyPreviewSelection()
{
    return false;
}
void MarkdownEditorScreenState::openMarkdownCheatsheet()
{}
void MarkdownEditorScreenState::showPreviewFind()
{}
void MarkdownEditorScreenState::clearPreviewFind()
{}
QScrollBar *MarkdownEditorScreenState::previewScrollBar() const
{
    return nullptr;
}
QWidget *MarkdownEditorScreenState::createPreviewPane()
{
    return new QWidget(this);
}
QWidget *MarkdownEditorScreenState::createPreviewFindPanel()
{
    return new QWidget(this);
}

} // namespace quillory
