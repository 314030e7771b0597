// SPDX-License-Identifier: MIT
// The document flows on their own, with a small host in place of the screen.
#include "documents/documentsession.h"
#include "documents/externalchangemonitor.h"
#include "flows/documentflows.h"
#include "support/dialogprobe.h"
#include "support/testplatform.h"
#include "text/textops.h"
#include "window/modaldialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "print/printservice.h"

using namespace quillory;
using namespace quillory::test;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What a reader sees of a PDF: its text, by poppler's pdftotext, and its page count.
QString pdfText(const QByteArray &pdf, QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return QStringLiteral("<unwritable>");
    file.close();
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(60000))
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A document long enough that laying it out takes many turns of the event loop.
QString longDocument()
{
    QString text;
    for (int i = 0; i < 1500; ++i)
        text +=
            QStringLiteral("## Section %1\n\nA paragraph with **bold**, *italic* and `code` in section %1, "
                           "long enough to wrap across the printed line at least once or twice.\n\n"
                           "- one\n- two\n\n")
                .arg(i);
    return text;
}

// Holds the document's text and records what the flows asked of the screen.
class FakeHost : public DocumentFlows::Host
{
public:
    explicit FakeHost(DocumentSession &session) : m_session(session) {}

    QWidget widget;
    QString text;
    bool previewMode = true;
    QList<std::optional<QString>> installedFiles;
    int windowSizeWrites = 0;

    QWidget *screenWidget() override { return &widget; }
    ColorScheme colorScheme() const override { return ColorScheme::light(); }
    bool isShown() const override { return widget.isVisible(); }
    bool isPreviewMode() const override { return previewMode; }
    QString documentText() override { return text; }
    std::optional<double> previewScrollOffset() override { return std::nullopt; }
    QCoro::Task<> updateState(QString newText, std::optional<QString> file, bool newFile, HistoryMode history,
                              std::optional<QString> savedBaseline) override
    {
        // As the screen does: the document goes in with line feeds only.
        if (history == HistoryMode::Push)
            m_session.history().capture(text, m_session.savedBaseline(), std::nullopt);
        text = textops::normalizeLineBreaks(newText);
        if (newFile)
            previewMode = false;
        m_session.setCurrentFile(file);
        m_session.setSavedBaseline(savedBaseline.value_or(text));
        m_session.history().apply(history, file, text, savedBaseline.value_or(text), m_session.fileFormat());
        installedFiles << file;
        co_return;
    }
    void refreshChrome() override {}
    QWidget *modeFocusWidget() override { return &widget; }
    QWidget *restoreFocusWidget() override { return &widget; }
    void focusModeControl() override {}
    void restoreFocus() override {}
    void persistWindowSize() override { ++windowSizeWrites; }
    void scrollPreviewToTop() override {}
    void restorePreviewScrollOffset(double) override {}
    void scrollToAnchor(const QString &) override {}
    void reportProgress(ProgressTask task, qint64 done, qint64 total) override
    {
        progress << Progress{task, done, total};
    }
    void endProgress(ProgressTask task) override { endedProgress << task; }

    struct Progress
    {
        ProgressTask task;
        qint64 done;
        qint64 total;
    };
    QList<Progress> progress;
    QList<ProgressTask> endedProgress;

private:
    DocumentSession &m_session;
};

} // namespace

class TestDocumentFlowsHost : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<DocumentSession> m_session;
    std::unique_ptr<ExternalChangeMonitor> m_monitor;
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<DocumentFlows> m_flows;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // An unsaved document, with or without a file.
    void edited(const std::optional<QString> &file)
    {
        m_session->setCurrentFile(file);
        m_session->setSavedBaseline(QStringLiteral("old"));
        m_host->text = QStringLiteral("the text");
    }

private slots:
    void init()
    {
        m_platform = std::make_unique<TestPlatform>();
        m_session = std::make_unique<DocumentSession>();
        m_monitor = std::make_unique<ExternalChangeMonitor>(*m_session, [] { return true; });
        m_host = std::make_unique<FakeHost>(*m_session);
        m_host->widget.resize(600, 400);
        m_host->widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_host->widget));
        m_flows = std::make_unique<DocumentFlows>(*m_host, *m_session, *m_monitor);
    }
    void cleanup()
    {
        while (ModalDialog *d = theDialog())
            delete d;
        m_flows.reset();
        m_host.reset();
        m_monitor.reset();
        m_session.reset();
        m_platform.reset();
    }

    // The unsaved-changes question's Save writes the document, or hands an
    // untitled one to Save As; only a written document lets the command go on.
    void theQuestionsSaveWritesOrHandsOver_data()
    {
        QTest::addColumn<QString>("file"); // empty: untitled
        QTest::addColumn<QString>("saveAsAnswer");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QString>("written");
        QTest::newRow("untitled, save as cancelled") << QString() << QString() << false << QString();
        QTest::newRow("untitled, saved as")
            << QString() << QStringLiteral("new.md") << true << QStringLiteral("new.md");
        QTest::newRow("with a file") << QStringLiteral("doc.md") << QString() << true
                                     << QStringLiteral("doc.md");
        QTest::newRow("a write that fails")
            << QStringLiteral("missing/doc.md") << QString() << false << QString();
    }

    void theQuestionsSaveWritesOrHandsOver()
    {
        QFETCH(QString, file);
        QFETCH(QString, saveAsAnswer);
        QFETCH(bool, goesOn);
        QFETCH(QString, written);

        edited(file.isEmpty() ? std::nullopt : std::optional<QString>(path(file)));
        if (file.isEmpty())
            m_platform->saveAnswers.push_back(
                saveAsAnswer.isEmpty() ? std::nullopt : std::optional<QString>(path(saveAsAnswer)));
        // Opening a file asks first and, once it may go on, shows the open dialog (cancelled here).
        m_platform->openAnswers.push_back(std::nullopt);
        auto done = start(m_flows->openFile());
        ModalDialog *question = theDialog();
        QVERIFY(question);
        QCOMPARE(titleOf(question), QStringLiteral("Unsaved Changes"));
        QVERIFY(click(question, QStringLiteral("Save")));
        QTRY_VERIFY(*done);

        QCOMPARE(m_platform->openAnswers.empty(), goesOn);
        QVERIFY(!m_session->isOwnWriteInProgress());
        if (!written.isEmpty()) {
            QCOMPARE(readBytes(path(written)), QByteArray("the text"));
            QCOMPARE(m_host->installedFiles, QList<std::optional<QString>>{path(written)});
            QCOMPARE(m_session->saveMessage(), QStringLiteral("Saved"));
        } else {
            QVERIFY(m_host->installedFiles.isEmpty());
        }
        if (file == QLatin1String("missing/doc.md")) {
            ModalDialog *error = theDialog();
            QCOMPARE(titleOf(error), QStringLiteral("Error"));
            QVERIFY(bodyOf(error).startsWith(QStringLiteral("Failed to save file: ")));
            QCOMPARE(m_session->saveMessage(), QStringLiteral("Save failed"));
        }
    }

    // A document goes back to disk with the line breaks and byte-order mark it
    // was read with, by every road that writes it: Save, Save All when leaving,
    // and Save after coming back through the history.
    void everySaveKeepsTheFilesFormat_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("saved");    // after "x" is typed at the start
        QTest::addColumn<QByteArray>("savedAll"); // and then "y"
        const QByteArray bom("\xef\xbb\xbf");
        QTest::newRow("lf") << QByteArray("a\nb\n") << QByteArray("xa\nb\n") << QByteArray("yxa\nb\n");
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QByteArray("xa\r\nb\r\n")
                              << QByteArray("yxa\r\nb\r\n");
        QTest::newRow("bom and crlf") << bom + "a\r\nb\r\n" << bom + "xa\r\nb\r\n" << bom + "yxa\r\nb\r\n";
        QTest::newRow("mixed, the first break decides")
            << QByteArray("a\r\nb\nc") << QByteArray("xa\r\nb\r\nc") << QByteArray("yxa\r\nb\r\nc");
    }
    void everySaveKeepsTheFilesFormat()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, saved);
        QFETCH(QByteArray, savedAll);
        const QString file = path(QStringLiteral("format.md"));
        const QString other = path(QStringLiteral("other.md"));
        for (const auto &[name, content] :
             {std::pair{file, bytes}, std::pair{other, QByteArray("other\n")}}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        auto opened = start(m_flows->openCommandLineFile(file));
        QTRY_VERIFY(*opened);
        QVERIFY(!m_host->text.contains(QLatin1Char('\r')));
        QCOMPARE(m_host->text, m_session->savedBaseline()); // untouched is not edited

        m_host->text.prepend(QLatin1Char('x'));
        auto save = start(m_flows->save(DocumentFlows::SaveMode::Save));
        QTRY_VERIFY(save->has_value());
        QVERIFY(**save);
        QCOMPARE(readBytes(file), saved);

        // Left unsaved through a link, then saved with the others on quitting.
        m_host->text.prepend(QLatin1Char('y'));
        auto link = start(m_flows->openPreviewLink(QStringLiteral("other.md")));
        QTRY_VERIFY(*link);
        QCOMPARE(m_session->currentFile(), std::optional<QString>(other));
        auto quit = start(m_flows->leave(DocumentFlows::LeaveRoad::SystemExit));
        QTRY_VERIFY(theDialog());
        QVERIFY(click(theDialog(), QStringLiteral("Save All")));
        QTRY_VERIFY(quit->has_value());
        QCOMPARE(readBytes(file), savedAll);
        QCOMPARE(readBytes(other), QByteArray("other\n"));

        // Back to it: its own format again.
        auto back = start(m_flows->navigateHistory(-1));
        QTRY_VERIFY(*back);
        QCOMPARE(m_session->currentFile(), std::optional<QString>(file));
        m_host->text.remove(0, 1);
        auto again = start(m_flows->save(DocumentFlows::SaveMode::Save));
        QTRY_VERIFY(again->has_value());
        QCOMPARE(readBytes(file), saved);

        // Dropped on the window after a new document: the file's format, not the new one's.
        m_session->setFileFormat({});
        auto dropped = start(m_flows->openDroppedFile(file));
        QTRY_VERIFY(*dropped);
        auto third = start(m_flows->save(DocumentFlows::SaveMode::Save));
        QTRY_VERIFY(third->has_value());
        QCOMPARE(readBytes(file), saved);
    }

    // A read that fails leaves the document where it was: the session still
    // names the file shown, by every road that reads one.
    void aFailedReadKeepsTheDocumentsFile_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("open dialog") << QStringLiteral("dialog");
        QTest::newRow("dropped") << QStringLiteral("drop");
        QTest::newRow("link") << QStringLiteral("link");
    }
    void aFailedReadKeepsTheDocumentsFile()
    {
        QFETCH(QString, road);
        const QString earlier = path(QStringLiteral("earlier.md"));
        const QString bad = path(QStringLiteral("latin1.md"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("caf\xe9");
        f.close();
        m_session->setCurrentFile(earlier);
        m_session->setSavedBaseline(QStringLiteral("shown"));
        m_host->text = QStringLiteral("shown");

        if (road == QLatin1String("dialog")) {
            m_platform->openAnswers.push_back(bad);
            auto opened = start(m_flows->openFile());
            QTRY_VERIFY(theDialog());
            QVERIFY(*opened);
        } else if (road == QLatin1String("drop")) {
            auto dropped = start(m_flows->openDroppedFile(bad));
            QTRY_VERIFY(theDialog());
            QVERIFY(*dropped);
        } else {
            auto link = start(m_flows->openPreviewLink(QStringLiteral("latin1.md")));
            QTRY_VERIFY(theDialog());
            QVERIFY(*link);
        }
        QCOMPARE(titleOf(theDialog()), QStringLiteral("Error"));
        QVERIFY(bodyOf(theDialog()).startsWith(QStringLiteral("Failed to open file: ")));
        QVERIFY(m_host->installedFiles.isEmpty());
        QCOMPARE(m_session->currentFile(), std::optional<QString>(earlier));
    }

    // A file named relative to the folder the application started in is known
    // by its full path.
    void aRelativeCommandLinePathBecomesAbsolute()
    {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sub")));
        const QString file = path(QStringLiteral("sub/rel.md"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# rel\n");
        f.close();
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(path(QStringLiteral("sub"))));
        auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        auto opened = start(m_flows->openCommandLineFile(QStringLiteral("../sub/./rel.md")));
        QTRY_VERIFY(*opened);
        QCOMPARE(m_host->installedFiles, QList<std::optional<QString>>{file});
        QCOMPARE(m_session->currentFile(), std::optional<QString>(file));
        QCOMPARE(m_session->history().current().file, std::optional<QString>(file));
    }

    // Reading a document reports its progress, growing to the whole, and ends
    // it, also when the read fails.
    void readingReportsItsProgress()
    {
        const QString file = path(QStringLiteral("big.md"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("words and more words\n").repeated(100'000));
        f.close();
        auto opened = start(m_flows->openCommandLineFile(file));
        QTRY_VERIFY(*opened);
        QVERIFY(m_host->progress.size() > 2);
        qint64 last = -1;
        for (const auto &p : std::as_const(m_host->progress)) {
            QCOMPARE(p.task, ProgressTask::Load);
            QCOMPARE(p.total, 2 * f.size());
            QVERIFY(p.done >= last);
            last = p.done;
        }
        QCOMPARE(last, 2 * f.size());
        QCOMPARE(m_host->endedProgress, QList<ProgressTask>{ProgressTask::Load});

        // Not UTF-8: the read stops half way and still ends its progress.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("words and more words\n").repeated(50'000) + "\xff\xfe");
        f.close();
        m_host->endedProgress.clear();
        auto failed = start(m_flows->openCommandLineFile(file));
        QTRY_VERIFY(*failed);
        QCOMPARE(m_host->endedProgress, QList<ProgressTask>{ProgressTask::Load});
        delete theDialog();
    }

    // Quit and the close button store the window size and end the process once
    // leaving is confirmed; after that a close passes at once. The system's exit
    // request only learns the answer.
    // A file dropped on the window: Markdown opens through the guard, anything
    // else is refused with the error dialog and leaves the document as it is.
    void aDroppedFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("answer"); // the question's button; empty: no question
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        QTest::newRow(".md, nothing unsaved") << "dropped.md" << false << QString() << true << QString();
        QTest::newRow(".markdown, upper case")
            << "Dropped.MARKDOWN" << false << QString() << true << QString();
        QTest::newRow(".mkd, mixed case") << "Dropped.Mkd" << false << QString() << true << QString();
        QTest::newRow("unsaved, Cancel") << "dropped.md" << true << "Cancel" << false << QString();
        QTest::newRow("unsaved, Discard") << "dropped.md" << true << "Discard" << true << QString();
        QTest::newRow("a text file") << "notes.txt" << true << QString() << false
                                     << "Failed to open file: notes.txt is not a Markdown file (.md, "
                                        ".markdown, .mkd, .mkdn, .mdown, .mdwn).";
        QTest::newRow("a picture") << "photo.png" << false << QString() << false
                                   << "Failed to open file: photo.png is not a Markdown file (.md, "
                                      ".markdown, .mkd, .mkdn, .mdown, .mdwn).";
        QTest::newRow("a folder named like Markdown") << "folder.md/" << false << QString() << false
                                                      << "Failed to open file: folder.md is not a Markdown "
                                                         "file (.md, .markdown, .mkd, .mkdn, .mdown, .mdwn).";
    }

    void aDroppedFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, unsaved);
        QFETCH(QString, answer);
        QFETCH(bool, opens);
        QFETCH(QString, error);

        QString dropped = path(name);
        if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(dropped));
            dropped.chop(1);
        } else {
            QFile f(dropped);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("# dropped\n");
        }
        if (unsaved)
            edited(path(QStringLiteral("current.md")));
        const QString before = m_host->text;

        auto done = start(m_flows->openDroppedFile(dropped));
        if (!answer.isEmpty()) {
            QTRY_VERIFY(theDialog());
            QCOMPARE(titleOf(theDialog()), QStringLiteral("Unsaved Changes"));
            QVERIFY(click(theDialog(), answer));
        }
        if (!error.isEmpty()) {
            QTRY_VERIFY(theDialog());
            QCOMPARE(titleOf(theDialog()), QStringLiteral("Error"));
            QCOMPARE(bodyOf(theDialog()), error);
        }
        QTRY_VERIFY(*done);
        if (opens) {
            QCOMPARE(m_host->installedFiles, QList<std::optional<QString>>{dropped});
            QCOMPARE(m_host->text, QStringLiteral("# dropped\n"));
            QCOMPARE(m_session->currentFile(), std::optional<QString>(dropped));
        } else {
            QVERIFY(m_host->installedFiles.isEmpty());
            QCOMPARE(m_host->text, before);
        }
    }

    // The file named on the command line: Markdown by any of its names opens; any
    // other file is refused with the error dialog, never left as an empty window.
    void aCommandLineFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow(".mkd") << "notes.mkd" << QString();
        QTest::newRow(".MARKDOWN") << "NOTES.MARKDOWN" << QString();
        QTest::newRow("a text file") << "notes.txt"
                                     << "Failed to open file: notes.txt is not a Markdown file (.md, "
                                        ".markdown, .mkd, .mkdn, .mdown, .mdwn).";
        QTest::newRow("a program") << "run.sh"
                                   << "Failed to open file: run.sh is not a Markdown file (.md, .markdown, "
                                      ".mkd, .mkdn, .mdown, .mdwn).";
    }

    void aCommandLineFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        const QString file = path(name);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# named\n");
        f.close();
        const QString before = m_host->text;

        auto done = start(m_flows->openCommandLineFile(file));
        if (!error.isEmpty()) {
            QTRY_VERIFY(theDialog());
            QCOMPARE(titleOf(theDialog()), QStringLiteral("Error"));
            QCOMPARE(bodyOf(theDialog()), error);
        }
        QTRY_VERIFY(*done);
        if (error.isEmpty()) {
            QCOMPARE(m_host->installedFiles, QList<std::optional<QString>>{file});
            QCOMPARE(m_host->text, QStringLiteral("# named\n"));
        } else {
            QVERIFY(m_host->installedFiles.isEmpty());
            QCOMPARE(m_host->text, before);
        }
    }

    void theRoadsOfLeaving()
    {
        m_host->text = m_session->savedBaseline();
        auto exit = start(m_flows->leave(DocumentFlows::LeaveRoad::SystemExit));
        QTRY_VERIFY(exit->has_value());
        QCOMPARE(**exit, true);
        QVERIFY(m_platform->exitCodes.isEmpty());
        QCOMPARE(m_host->windowSizeWrites, 0);

        auto quit = start(m_flows->leave(DocumentFlows::LeaveRoad::Quit));
        QTRY_VERIFY(quit->has_value());
        QCOMPARE(m_platform->exitCodes, QList<int>{0});
        QCOMPARE(m_host->windowSizeWrites, 1);

        // Already leaving: no second question and no second exit.
        edited(std::nullopt);
        auto close = start(m_flows->leave(DocumentFlows::LeaveRoad::CloseButton));
        QTRY_VERIFY(close->has_value());
        QCOMPARE(**close, true);
        QVERIFY(!theDialog());
        QCOMPARE(m_platform->exitCodes, QList<int>{0});

        // Quit asks again; Cancel keeps the window.
        auto again = start(m_flows->leave(DocumentFlows::LeaveRoad::Quit));
        QVERIFY(click(theDialog(), QStringLiteral("Cancel")));
        QTRY_VERIFY(again->has_value());
        QCOMPARE(**again, false);
        QCOMPARE(m_platform->exitCodes, QList<int>{0});
    }

    // Another program's change brings up the question once; Cancel keeps the
    // document and the monitor takes the new stamp.
    void aChangeOnDiskAsksOnce()
    {
        const QString file = path(QStringLiteral("watched.md"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("one");
        f.close();
        m_session->setCurrentFile(file);
        m_monitor->refreshStamp();

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(" two");
        f.close();
        m_monitor->check();
        m_monitor->check();
        ModalDialog *question = theDialog();
        QVERIFY(question);
        QCOMPARE(titleOf(question), QStringLiteral("File Changed on Disk"));
        QVERIFY(click(question, QStringLiteral("Cancel")));
        QTRY_VERIFY(!theDialog());
        QTRY_COMPARE(m_monitor->knownStamp()->size, 7);
        m_monitor->check();
        QTest::qWait(20);
        QVERIFY(!theDialog());
    }

    // The PDF is built off the window's thread: the event loop keeps turning while
    // it is made, the progress goes to the screen and ends, a second print asked
    // for meanwhile is ignored, and the dialog opens once with the printout that a
    // build on this thread makes.
    void printBuildsWhileTheWindowGoesOn()
    {
        m_host->text = longDocument();
        int turns = 0;
        int turnsBeforeDialog = -1;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++turns;
            if (turnsBeforeDialog < 0 && !m_platform->printedPdfs.isEmpty())
                turnsBeforeDialog = turns;
        });
        ticker.start();

        auto printed = start(m_flows->printDocument());
        QVERIFY(!*printed);
        QVERIFY(m_flows->isPrinting());
        QVERIFY(m_platform->printedPdfs.isEmpty());
        // F12 again while the first is being built.
        auto again = start(m_flows->printDocument());
        QVERIFY(*again);
        // The document changes under the worker; the printout is of what was asked.
        const QString asked = m_host->text;
        m_host->text = QStringLiteral("# Changed meanwhile");

        QTRY_VERIFY_WITH_TIMEOUT(*printed, 60000);
        QVERIFY2(turnsBeforeDialog > 5, qPrintable(QString::number(turnsBeforeDialog)));
        QVERIFY(!m_flows->isPrinting());
        QCOMPARE(m_platform->printedPdfs.size(), 1);
        QCOMPARE(m_platform->printedTitles, QStringList{QStringLiteral("Quillory Document")});

        const Either<QByteArray> here =
            PrintService::buildMarkdownDocument(asked, QStringLiteral("Quillory Document"));
        QVERIFY(here.isRight());
        const QString expected = pdfText(here.rightValue(), m_dir, QStringLiteral("here.pdf"));
        const QString got = pdfText(m_platform->printedPdfs.first(), m_dir, QStringLiteral("there.pdf"));
        QVERIFY(expected.contains(QLatin1String("Section 1499")));
        QCOMPARE(got, expected);
        QCOMPARE(got.count(QLatin1Char('\f')), expected.count(QLatin1Char('\f')));

        // Progress of the print only, never going back, ended once after the last report.
        QVERIFY(!m_host->progress.isEmpty());
        for (qsizetype i = 0; i < m_host->progress.size(); ++i) {
            const auto &p = m_host->progress[i];
            QCOMPARE(p.task, ProgressTask::Print);
            if (i > 0)
                QVERIFY(p.done >= m_host->progress[i - 1].done);
        }
        QVERIFY(m_host->progress.constLast().total > 0);
        QCOMPARE(m_host->progress.constLast().done, m_host->progress.constLast().total);
        QCOMPARE(m_host->endedProgress, QList<ProgressTask>{ProgressTask::Print});

        // Done: the next print is a print again.
        m_host->text = QStringLiteral("# Short");
        auto next = start(m_flows->printDocument());
        QTRY_VERIFY_WITH_TIMEOUT(*next, 20000);
        QCOMPARE(m_platform->printedPdfs.size(), 2);
    }

    // The flows go away while the worker builds (the window closes): the worker
    // stops on its own copies, and nothing of the flows or the host is touched
    // again (the address sanitizer build checks the "touched").
    void flowsGoingAwayWhileAPrintBuilds()
    {
        m_host->text = longDocument();
        auto printed = start(m_flows->printDocument());
        QVERIFY(m_flows->isPrinting());
        QTest::qWait(1);
        m_flows.reset();
        QThreadPool::globalInstance()->waitForDone();
        QTRY_VERIFY_WITH_TIMEOUT(*printed, 20000);
        QVERIFY(m_platform->printedPdfs.isEmpty());
        QVERIFY(m_host->endedProgress.isEmpty());
    }
};

QTEST_MAIN(TestDocumentFlowsHost)
#include "tst_documentflowshost.moc"
