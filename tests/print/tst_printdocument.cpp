#include "app/appwindow.h"
#include "editor/markdowneditorscreenstate.h"
#include "support/testplatform.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillory;

namespace {

QString pdfText(const QByteArray &pdf, const QString &tool = QStringLiteral("pdftotext"))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QProcess process;
    process.start(tool, tool == QLatin1String("pdftotext") ? QStringList{path, QStringLiteral("-")}
                                                           : QStringList{path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestPrintDocument : public QObject
{
    Q_OBJECT

private:
    TestPlatform m_platform;

private slots:
    void viewModePrintsTheRenderedDocument()
    {
        AppWindow window;
        auto *screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, &window);
        window.setPage(screen);
        screen->start();
        window.show();
        QVERIFY(screen->isPreviewMode());

        m_platform.printedPdfs.clear();
        m_platform.printedTitles.clear();
        QCoro::waitFor(screen->printDocument());
        QCOMPARE(m_platform.printedPdfs.size(), 1);
        // An untitled document goes by the default name, in the job and in the PDF.
        QCOMPARE(m_platform.printedTitles, QStringList{QStringLiteral("Quillory Document")});
        QVERIFY(pdfText(m_platform.printedPdfs.first(), QStringLiteral("pdfinfo"))
                    .contains(QLatin1String("Title:           Quillory Document")));
        // Rendered: the heading's text without its Markdown marks.
        const QString text = pdfText(m_platform.printedPdfs.first());
        QVERIFY2(text.contains(QLatin1String("Welcome to Quillory")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("# Welcome")), qPrintable(text));
    }
};

QTEST_MAIN(TestPrintDocument)
#include "tst_printdocument.moc"
