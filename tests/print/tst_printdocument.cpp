// SPDX-License-Identifier: MIT
#include "print/printservice.h"
#include "shell/markdowneditorscreenstate.h"
#include "support/testplatform.h"
#include "window/appwindow.h"
#include "window/modaldialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillory;

namespace {

// Writes the bytes into a file in a temporary directory and returns what the tool prints.
// pdftotext gets "-" as its output file so the text comes back on standard output, while other
// tools such as pdfinfo get only the path. When the file cannot be written the result is empty, so
// the caller's checks fail.
QString pdfText(const QByteArray &pdf, const QString &tool = QStringLiteral("pdftotext"))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    // Closing flushes the bytes before the tool opens the file.
    file.close();
    QProcess process;
    process.start(tool, tool == QLatin1String("pdftotext") ? QStringList{path, QStringLiteral("-")}
                                                           : QStringList{path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Only visible ModalDialog top-level widgets count, so a dialog that is closed but not yet deleted
// does not look like a pending question.
QList<ModalDialog *> openDialogs()
{
    QList<ModalDialog *> dialogs;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<ModalDialog *>(w); d && d->isVisible())
            dialogs << d;
    }
    return dialogs;
}

// Looks the label up by its object name. It gives an empty string for a null dialog or a missing
// label, so a comparison then fails instead of crashing.
QString labelOf(QDialog *dialog, const char *name)
{
    auto *label = dialog ? dialog->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QString();
}

// Buttons are matched by their exact text, and every button that reads "OK" gets a click.
void clickOk(QDialog *dialog)
{
    for (auto *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == QLatin1String("OK"))
            QTest::mouseClick(b, Qt::LeftButton);
    }
}

} // namespace

class TestPrintDocument : public QObject
{
    Q_OBJECT

private:
    // Holds what the tests read after a print: the PDFs and job titles handed over, and the queued
    // printAnswers that reply to the print request. It outlives each test, so init empties it.
    TestPlatform m_platform;

    // Owned here and rebuilt by init for each test; cleanup destroys it.
    std::unique_ptr<AppWindow> m_window;
    MarkdownEditorScreenState *m_screen = nullptr;
    // Where the last error dialog gives the keyboard back.
    QPointer<QWidget> m_errorFocusReturn;

    // Runs the print command to its end, answering an error dialog with OK; the
    // error's text, or nothing when none appeared.
    QString printAndReadError()
    {
        // An immediately called coroutine lambda drives printDocument and sets the flag when it
        // ends. The screen and the flag are passed as parameters rather than captures because a
        // coroutine lambda's captures are not kept in its frame.
        bool finished = false;
        [](MarkdownEditorScreenState *screen, bool *done) -> QCoro::Task<> {
            co_await screen->printDocument();
            *done = true;
        }(m_screen, &finished);
        QString error;
        // qWaitFor keeps the event loop running, so the coroutine makes progress. The wait ends on
        // whichever comes first: the print finishing or a dialog appearing.
        if (!QTest::qWaitFor([&] { return finished || !openDialogs().isEmpty(); }, 20000))
            return QStringLiteral("<print did not finish>");
        // A dialog means the print is held at a question. Only an error dialog is expected here;
        // any other title is reported by name.
        if (!openDialogs().isEmpty()) {
            ModalDialog *dialog = openDialogs().constFirst();
            if (labelOf(dialog, "dialogTitle") != QLatin1String("Error"))
                return QStringLiteral("<unexpected dialog %1>").arg(labelOf(dialog, "dialogTitle"));
            error = labelOf(dialog, "dialogBody");
            // This is read before OK is clicked because the dialog may be gone afterwards.
            m_errorFocusReturn = dialog->focusReturn();
            clickOk(dialog);
            // After OK the coroutine resumes and must still run to its end.
            if (!QTest::qWaitFor([&] { return finished; }, 5000))
                return QStringLiteral("<print did not finish>");
        }
        return error;
    }

private slots:
    // QtTest runs this before every test function, so each test starts with a fresh window, a
    // started screen and empty platform records.
    void init()
    {
        m_window = std::make_unique<AppWindow>();
        m_screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, m_window.get());
        m_window->setPage(m_screen);
        m_screen->start();
        m_window->show();
        // Clearing these means each test counts only the prints it made itself.
        m_platform.printedPdfs.clear();
        m_platform.printedTitles.clear();
        m_platform.printAnswers.clear();
    }
    // Restores the default asset loader, so a test that replaced it cannot affect the tests after
    // it.
    void cleanup()
    {
        PrintService::setAssetLoader({});
        m_window.reset();
    }

    void viewModePrintsTheRenderedDocument()
    {
        MarkdownEditorScreenState *screen = m_screen;
        // A freshly started screen is in preview mode, which prints the rendered document.
        QVERIFY(screen->isPreviewMode());

        QCOMPARE(printAndReadError(), QString());
        QCOMPARE(m_platform.printedPdfs.size(), 1);
        // An untitled document goes by the default name, in the job and in the PDF.
        QCOMPARE(m_platform.printedTitles, QStringList{QStringLiteral("Quillory Document")});
        // pdfinfo pads its field names, which is why the Title line carries the run of spaces.
        QVERIFY(pdfText(m_platform.printedPdfs.first(), QStringLiteral("pdfinfo"))
                    .contains(QLatin1String("Title:           Quillory Document")));
        // Rendered: the heading's text without its Markdown marks.
        const QString text = pdfText(m_platform.printedPdfs.first());
        QVERIFY2(text.contains(QLatin1String("Welcome to Quillory")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("# Welcome")), qPrintable(text));
    }

    // The path has a space and several dots, and the job title keeps the whole last segment
    // "Notes.final.md". The first print happens in preview mode and the second in source mode
    // after the toggle.
    void modeChoosesTheLayoutAndTheFileNamesIt()
    {
        const QString text = QStringLiteral("# Title <x> & \"q\"\n\n5. five\n");
        // QCoro::waitFor blocks until the state update's task has completed.
        QCoro::waitFor(m_screen->updateState(text, QStringLiteral("/tmp/some folder/Notes.final.md"), false));

        QCOMPARE(printAndReadError(), QString());
        m_screen->toggleMode();
        QVERIFY(!m_screen->isPreviewMode());
        QCOMPARE(printAndReadError(), QString());
        QCOMPARE(m_platform.printedTitles,
                 QStringList({QStringLiteral("Notes.final.md"), QStringLiteral("Notes.final.md")}));
        // The first PDF comes from preview mode. It renumbers the list from 1 and turns the
        // source's "5." into "1.".
        const QString rendered = pdfText(m_platform.printedPdfs[0]);
        // Rendered: "<x>" is an HTML tag outside GitHub's list, gone without a trace.
        QVERIFY2(rendered.contains(QLatin1String("& \"q\"")) && !rendered.contains(QLatin1String("<x>")) &&
                     rendered.contains(QLatin1String("1.")) && !rendered.contains(QLatin1String("# Title")),
                 qPrintable(rendered));
        // The source listing is the text as typed: Markdown marks, the tag and the original list
        // number all stay.
        const QString source = pdfText(m_platform.printedPdfs[1]);
        QVERIFY2(source.contains(QLatin1String("# Title <x> & \"q\"")) &&
                     source.contains(QLatin1String("5. five")),
                 qPrintable(source));
    }

    // Documents written for GitHub print as GitHub shows them: no raw tags, alerts
    // with their title word, coloured code that keeps its text for a search.
    void githubMarkupPrintsAsRendered_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("html readme head")
            << u"<p align=\"center\"><img src=\"logo.png\" alt=\"Logo\"></p>\n\n"
               "<div align=\"center\">\n\n**Fast** viewer<br>press <kbd>Ctrl</kbd>+<kbd>O</kbd>\n\n</div>\n\n"
               "<details><summary>More</summary>\n\nHidden <sub>low</sub> <script>alert(1)</script>\n\n</details>"_qs
            << QStringList{u"Fast viewer"_qs, u"press Ctrl+O"_qs, u"More"_qs, u"Hidden low"_qs}
            << QStringList{u"<p"_qs,  u"<img"_qs,     u"<div"_qs,    u"<kbd"_qs,
                           u"<br"_qs, u"alert(1)"_qs, u"<details"_qs};
        QTest::newRow("highlighted code keeps its words in order")
            << u"```python\nimport os\ndef main(): return 'hi' # done\n```"_qs
            << QStringList{u"import os"_qs, u"def main(): return 'hi' # done"_qs} << QStringList{u"```"_qs};
        QTest::newRow("alert") << u"> [!CAUTION]\n> Mind the gap"_qs
                               << QStringList{u"Caution"_qs, u"Mind the gap"_qs}
                               << QStringList{u"[!CAUTION]"_qs};
        QTest::newRow("emoji shortcode")
            << u"Done :tada:"_qs << QStringList{u"Done"_qs} << QStringList{u":tada:"_qs};
    }
    // This builds through PrintService directly, without the screen. simplified() folds line
    // breaks into single spaces, so phrases that the layout wraps still match.
    void githubMarkupPrintsAsRendered()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        const Either<QByteArray> result = PrintService::buildMarkdownDocument(markdown, u"t.md"_qs);
        // On failure the Left side holds the build's message, which becomes the check's
        // description.
        QVERIFY2(result.isRight(), qPrintable(result.isLeft() ? result.leftValue() : QString()));
        const QString text = pdfText(result.rightValue()).simplified();
        for (const QString &words : shown)
            QVERIFY2(text.contains(words), qPrintable(words + u" missing from: "_qs + text));
        for (const QString &words : absent)
            QVERIFY2(!text.contains(words), qPrintable(words + u" found in: "_qs + text));
    }

    // A declined answer with no message shows no error. The PDF was still built and handed over,
    // so one is recorded.
    void cancelledDialogShowsNothing()
    {
        m_platform.printAnswers.push_back({false, {}});
        QCOMPARE(printAndReadError(), QString());
        QCOMPARE(m_platform.printedPdfs.size(), 1);
    }

    // A declined answer that carries a message is shown as an error, prefixed with "Unable to
    // print: ".
    void printerFailureShowsTheError()
    {
        m_platform.printAnswers.push_back({false, QStringLiteral("The printer is out of paper.")});
        QCOMPARE(printAndReadError(), QStringLiteral("Unable to print: The printer is out of paper."));
        // Focus goes back to the screen in view mode.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->hasFocus() || m_screen->isAncestorOf(QApplication::focusWidget()),
                                 2000);
    }

    // With the find panel open, the keyboard goes back to its field after the error.
    void printerFailureGivesTheFindFieldTheKeyboardBack()
    {
        // Source mode with the find panel opened; the find field gets focus only after events run,
        // hence the wait below.
        m_screen->toggleMode();
        m_screen->showFindDialog();
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QTRY_VERIFY((field = qobject_cast<QLineEdit *>(QApplication::focusWidget())));
        m_platform.printAnswers.push_back({false, QStringLiteral("The printer is out of paper.")});
        QCOMPARE(printAndReadError(), QStringLiteral("Unable to print: The printer is out of paper."));
        // printAndReadError recorded the error dialog's focusReturn, which must be the find field.
        QCOMPARE(m_errorFocusReturn.data(), static_cast<QWidget *>(field));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    }

    // Clearing the font cache forces the fonts to be read again through the loader, which fails
    // for every path. mid(2) drops the leading ":/" of a resource path such as
    // ":/assets/fonts/DejaVuSans.ttf". Only the first font's failure appears in the message, and
    // no PDF reaches the platform.
    void unreadableFontFailsBeforeTheDialog()
    {
        PrintService::resetFontCache();
        PrintService::setAssetLoader([](const QString &path) {
            return PrintService::Asset{{}, QStringLiteral("Cannot load the font %1: gone").arg(path.mid(2))};
        });
        QCOMPARE(printAndReadError(),
                 QStringLiteral("Unable to print: Cannot load the font assets/fonts/DejaVuSans.ttf: gone"));
        QVERIFY(m_platform.printedPdfs.isEmpty());
        // With the default loader back, fonts load and the same print succeeds, so the failure was
        // not kept.
        PrintService::setAssetLoader({});
        QCOMPARE(printAndReadError(), QString());
        QCOMPARE(m_platform.printedPdfs.size(), 1);
    }
};

QTEST_MAIN(TestPrintDocument)
#include "tst_printdocument.moc"
