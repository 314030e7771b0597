#include "editor/markdowneditorscreenstate.h"

#include <QPlainTextEdit>

// Scaffolding: placeholder definitions so the screen links while this part is
// being built. Each is deleted as the real one lands; the file goes with the last.
namespace quillory {

QString MarkdownEditorScreenState::editorText() const
{
    return m_markdownText;
}
QPlainTextEdit *MarkdownEditorScreenState::editorWidget() const
{
    return nullptr;
}
QCoro::Task<> MarkdownEditorScreenState::updateState(QString, std::optional<QString>, bool, HistoryMode,
                                                     std::optional<QString>)
{
    co_return;
}
void MarkdownEditorScreenState::restoreFocus()
{}
void MarkdownEditorScreenState::toggleMode()
{}
QWidget *MarkdownEditorScreenState::createToolbar()
{
    return new QWidget(this);
}
QWidget *MarkdownEditorScreenState::createEditorPane()
{
    return new QWidget(this);
}
QWidget *MarkdownEditorScreenState::createStatusRow()
{
    return new QWidget(this);
}
void MarkdownEditorScreenState::onControllerChanged()
{}
void MarkdownEditorScreenState::updateDocumentStats()
{}
void MarkdownEditorScreenState::updateCursorPosition()
{}
bool MarkdownEditorScreenState::handleKeyEvent(QKeyEvent *)
{
    return false;
}

} // namespace quillory
