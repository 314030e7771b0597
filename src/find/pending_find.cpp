#include "editor/markdowneditorscreenstate.h"

#include <QPlainTextEdit>

// Scaffolding: placeholder definitions so the screen links while this part is
// being built. Each is deleted as the real one lands; the file goes with the last.
namespace quillory {

void MarkdownEditorScreenState::showFindDialog()
{}
QWidget *MarkdownEditorScreenState::createFindPanel()
{
    return new QWidget(this);
}

} // namespace quillory
