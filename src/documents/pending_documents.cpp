#include "editor/markdowneditorscreenstate.h"

#include <QPlainTextEdit>

// Scaffolding: placeholder definitions so the screen links while this part is
// being built. Each is deleted as the real one lands; the file goes with the last.
namespace quillory {

QCoro::Task<> MarkdownEditorScreenState::openFile()
{
    co_return;
}
QCoro::Task<> MarkdownEditorScreenState::saveFileAsync()
{
    co_return;
}
QCoro::Task<> MarkdownEditorScreenState::saveAsFileAsync()
{
    co_return;
}
QCoro::Task<> MarkdownEditorScreenState::newFile()
{
    co_return;
}
QCoro::Task<> MarkdownEditorScreenState::quitApp()
{
    co_return;
}
QCoro::Task<> MarkdownEditorScreenState::navigateHistory(int)
{
    co_return;
}
void MarkdownEditorScreenState::showAboutDialog()
{}
QCoro::Task<> MarkdownEditorScreenState::showError(QString, QWidget *)
{
    co_return;
}
void MarkdownEditorScreenState::captureCurrentHistoryState()
{}
void MarkdownEditorScreenState::applyHistoryUpdate(HistoryMode, const std::optional<QString> &,
                                                   const QString &, const QString &)
{}
QCoro::Task<> MarkdownEditorScreenState::refreshKnownFileStamp()
{
    co_return;
}
void MarkdownEditorScreenState::startFileMonitor()
{}
void MarkdownEditorScreenState::stopFileMonitor()
{}

} // namespace quillory
