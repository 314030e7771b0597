#include "editor/markdowneditorscreenstate.h"

#include "platform/platform.h"
#include "print/printservice.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>

namespace quillory {

QString MarkdownEditorScreenState::documentTitle() const
{
    return PrintService::documentTitle(m_fileService.currentFile);
}

QCoro::Task<> MarkdownEditorScreenState::printDocument()
{
    QPointer<MarkdownEditorScreenState> self(this);
    const bool rendered = m_isPreviewMode;
    const QString title = documentTitle();
    const QString text = editorText();

    // Built once, before the dialog opens; a long document takes a moment.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const PdfResult built = rendered ? PrintService::buildMarkdownDocument(text, title)
                                     : PrintService::buildSourceDocument(text, title);
    QGuiApplication::restoreOverrideCursor();

    QString error = built.error;
    if (built.ok()) {
        const Platform::PrintOutcome outcome = co_await Platform::instance().printPdf(this, built.pdf, title);
        if (!self)
            co_return;
        error = outcome.error;
    }
    if (!error.isEmpty()) {
        // The error dialog gives the focus back to the mode's control when it closes;
        // moving it now would pull it out of the dialog.
        QWidget *returnFocus = rendered ? static_cast<QWidget *>(this) : editorWidget();
        co_await showError(QStringLiteral("Unable to print: ") + error, returnFocus);
        co_return;
    }
    restoreFocus();
}

} // namespace quillory
