// SPDX-License-Identifier: MIT
#include "documents/documentsession.h"
#include "preview/previewfindpanel.h"
#include "preview/previewpane.h"
#include "preview/previewview.h"
#include "shell/markdowneditorscreenstate.h"
#include "support/dialogprobe.h"
#include "support/testplatform.h"
#include "window/appwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <algorithm>

using namespace quillory;

// init builds a fresh window and screen for each test, and cleanup frees them again.
class TestPreviewScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Created before the window and freed after it, in the reverse order of init. The link tests
    // read the URLs handed to the system from its openedUrls.
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<AppWindow> m_window;
    // Created with the window as its second argument and given to setPage. cleanup frees only the
    // window, and this pointer is not used again until the next init sets it.
    MarkdownEditorScreenState *m_screen = nullptr;

    // The panel is looked up among the screen's children on each call, so the helpers below always
    // see the current one.
    PreviewFindPanel *panel() const { return m_screen->findChild<PreviewFindPanel *>(); }
    QString counter() const { return panel()->findChild<QLabel *>(u"previewFindCounter"_qs)->text(); }

    // Buttons are found by their visible text. The result is nullptr when no button carries that
    // label.
    QPushButton *button(const QString &label) const
    {
        for (QPushButton *candidate : panel()->findChildren<QPushButton *>()) {
            if (candidate->text() == label)
                return candidate;
        }
        return nullptr;
    }

    // The query is set in one step rather than typed, then Return runs the search from the field.
    void search(const QString &query)
    {
        QLineEdit *field = panel()->searchField();
        field->setText(query);
        QTest::keyClick(field, Qt::Key_Return);
    }

private slots:
    // HOME points at the fixture's temporary directory before the window is built. Whatever the
    // screen reads or writes under the home directory is then the test's own. The directory is
    // shared by every test of the run.
    void init()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_platform = std::make_unique<TestPlatform>();
        m_window = std::make_unique<AppWindow>();
        m_window->resize(900, 600);
        m_screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, m_window.get());
        m_window->setPage(m_screen);
        m_screen->start();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // start() builds the preview later. The test waits until the document has content, which
        // is the welcome text checked in rendersTheDocument.
        QTRY_VERIFY(!m_screen->previewPane()->view()->document()->isEmpty());
    }

    // The window goes first, taking the screen with it, and the platform second.
    void cleanup()
    {
        m_window.reset();
        m_platform.reset();
    }

    void rendersTheDocument()
    {
        const QString text = m_screen->previewPane()->view()->document()->toPlainText();
        QVERIFY(text.contains(u"Welcome to Quillory"_qs));
        // No "#" left shows that heading markup was rendered, not shown as text.
        QVERIFY(!text.contains(u"#"_qs));
        QVERIFY(m_screen->previewPane()->scrollBar());
    }

    // The fields are named by labels beside them, which stay while the user types.
    void findFieldsAreLabelled()
    {
        m_screen->showPreviewFind();
        QVERIFY(panel()->isVisible());
        QLineEdit *query = panel()->searchField();
        QTest::keyClicks(query, u"typed"_qs);
        QList<QLineEdit *> fields = panel()->findChildren<QLineEdit *>();
        // Sorted left to right, so the first field is Find and the second Replace, matching the
        // names below.
        std::sort(fields.begin(), fields.end(), [](QLineEdit *a, QLineEdit *b) { return a->x() < b->x(); });
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields.constFirst(), query);
        const QStringList names{u"Find"_qs, u"Replace"_qs};
        for (int i = 0; i < 2; ++i) {
            QLabel *label = nullptr;
            // The label for a field is the one whose buddy it is. If several are, the last one
            // found is used.
            for (QLabel *candidate : panel()->findChildren<QLabel *>()) {
                if (candidate->buddy() == fields[i])
                    label = candidate;
            }
            QVERIFY2(label, qPrintable(names[i]));
            QCOMPARE(label->text(), names[i]);
            QVERIFY(label->isVisible());
            // The label ends left of its field, so it stays in view while the field fills with
            // text.
            QVERIFY(label->geometry().right() < fields[i]->geometry().left());
            QVERIFY(fields[i]->placeholderText().isEmpty());
            QCOMPARE(fields[i]->accessibleName(), names[i]);
        }
    }

    void findCountsWrapsAndHighlights()
    {
        m_screen->showPreviewFind();
        QVERIFY(panel()->isVisible());
        // Showing the panel moves the keyboard focus into the search field, which can happen after
        // the call returns.
        QTRY_COMPARE(QApplication::focusWidget(), panel()->searchField());
        QCOMPARE(counter(), u"No matches found"_qs);

        // "viewer", "View/Edit" and "view it": case is ignored.
        search(u"VIEW"_qs);
        QCOMPARE(m_screen->previewPane()->matchCount(), 3);
        QCOMPARE(counter(), u"Match 1 of 3"_qs);
        // Highlight rectangles follow the layout and may come later than the count, so they are
        // waited for.
        QTRY_COMPARE(m_screen->previewPane()->highlightRects().size(), 1);
        const QRectF first = m_screen->previewPane()->highlightRects().first();
        QVERIFY(first.width() > 10);

        QSignalSpy rects(m_screen->previewPane(), &PreviewPane::highlightRectsChanged);
        // Find with the same query starts again at the first match.
        button(u"Find"_qs)->click();
        QCOMPARE(counter(), u"Match 1 of 3"_qs);
        button(u"Next"_qs)->click();
        QCOMPARE(counter(), u"Match 2 of 3"_qs);
        // Three Next clicks pass 2, then 3, then wrap back to 1. Previous from 1 wraps to 3.
        button(u"Next"_qs)->click();
        button(u"Next"_qs)->click();
        QCOMPARE(counter(), u"Match 1 of 3"_qs);
        button(u"Previous"_qs)->click();
        QCOMPARE(counter(), u"Match 3 of 3"_qs);
        QTRY_VERIFY(!rects.isEmpty());
        // The highlight has moved off the first match's rectangle, taken before stepping.
        QTRY_VERIFY(m_screen->previewPane()->highlightRects().value(0) != first);

        search(u"nothing like this"_qs);
        QCOMPARE(counter(), u"No matches found"_qs);
        QTRY_VERIFY(m_screen->previewPane()->highlightRects().isEmpty());
        // With no matches only Find stays enabled; there is nothing to step through.
        QVERIFY(!button(u"Next"_qs)->isEnabled());
        QVERIFY(!button(u"Previous"_qs)->isEnabled());
        QVERIFY(button(u"Find"_qs)->isEnabled());

        // Markup is not searchable; a phrase across a bold word would be.
        search(u"# Welcome"_qs);
        QCOMPARE(m_screen->previewPane()->matchCount(), 0);

        search(u"markdown"_qs);
        QCOMPARE(m_screen->previewPane()->matchCount(), 2);
        // Closing clears the matches and highlights and gives the keyboard back to the screen.
        button(u"Close"_qs)->click();
        QVERIFY(!panel()->isVisible());
        QCOMPARE(m_screen->previewPane()->matchCount(), 0);
        QVERIFY(m_screen->previewPane()->highlightRects().isEmpty());
        QTRY_VERIFY(m_screen->hasFocus());

        // The panel reopens with an empty field; the last query is not kept.
        m_screen->showPreviewFind();
        QVERIFY(panel()->searchField()->text().isEmpty());
    }

    // Keys typed in the find field stay there: the arrows do not scroll the view.
    // A match far below what is laid out is reached: the view lays out up to it
    // in steps, then shows it highlighted.
    void findReachesAMatchBelowTheLayout()
    {
        QString text;
        // 6000 paragraphs of about 60 characters, then the needle: well over 300,000 characters
        // before it.
        for (int i = 0; i < 6000; ++i)
            text += u"A paragraph of words, number %1, that goes on for a while.\n\n"_qs.arg(i);
        text += u"The needle at the end.\n"_qs;
        m_screen->updateState(text, std::nullopt, false);
        PreviewView *view = m_screen->previewPane()->view();
        QTRY_VERIFY_WITH_TIMEOUT(view->document()->toPlainText().contains(u"needle"_qs), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->laidOutTo() > 0, 30000);
        // Layout has begun but covers less than half of the document, so the needle lies beyond
        // what is laid out when the search runs.
        QVERIFY(view->laidOutTo() < view->document()->characterCount() / 2);
        m_screen->showPreviewFind();
        search(u"needle"_qs);
        QCOMPARE(m_screen->previewPane()->matchCount(), 1);
        // Layout reaches the match in steps, so the highlight may take a long time to appear.
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->previewPane()->highlightRects().size(), 1, 60000);
        const QRectF rect = m_screen->previewPane()->highlightRects().first();
        QScrollBar *bar = m_screen->previewPane()->scrollBar();
        // Highlight rectangles are in document coordinates, so they are compared with the scroll
        // value and the viewport height.
        QVERIFY(rect.top() >= bar->value());
        QVERIFY(rect.bottom() <= bar->value() + view->viewport()->height());
    }

    // The match is shown, not its paragraph's top: its line sits at 0.3 of the
    // view however tall the paragraph or code block around it. A long paragraph is
    // laid out in blocks of some 6000 characters; a phrase across that split is
    // found, once, and highlighted on both sides of it.
    void findShowsTheMatchLine_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("blocks"); // the match covers this many blocks

        // 400 lines before the needle and 100 after keep it deep inside one code block taller than
        // the view.
        QString code = u"```\n"_qs;
        for (int i = 0; i < 400; ++i)
            code += u"line %1 of the code\n"_qs.arg(i);
        code += u"the needle line\n"_qs;
        for (int i = 0; i < 100; ++i)
            code += u"more code %1\n"_qs.arg(i);
        code += u"```\n"_qs;
        QString words;
        // Each word is "w" with four zero-padded digits and a space, six characters in all. 1600
        // words make 9600 characters.
        for (int i = 0; i < 1600; ++i)
            words += u"w%1 "_qs.arg(i, 4, 10, QLatin1Char('0'));
        QString after;
        // Sixty paragraphs after the match leave room below, so the view can scroll the match line
        // up to 0.3 of its height.
        for (int i = 0; i < 60; ++i)
            after += u"\n\nAfter %1."_qs.arg(i);
        // The query is upper case and the code lower case, so the match also shows that case is
        // ignored.
        QTest::newRow("deep in a tall code block") << u"# Top\n\n"_qs + code + after << u"NEEDLE"_qs << 1;
        // 950 words of 6 characters: one block, far taller than the view.
        QTest::newRow("deep in a long paragraph")
            << u"# Top\n\n"_qs + words.left(900 * 6) + u"needle "_qs + words.left(50 * 6) + after
            << u"needle"_qs << 1;
        // The first block of the paragraph ends after "w0999 ".
        QTest::newRow("across the split of a long paragraph")
            << u"# Top\n\n"_qs + words + after << u"w0999 w1000"_qs << 2;
    }

    void findShowsTheMatchLine()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, query);
        QFETCH(int, blocks);
        m_screen->updateState(markdown, std::nullopt, false);
        PreviewView *view = m_screen->previewPane()->view();
        // "After 59." is the last paragraph, so the whole build is in before the search.
        QTRY_VERIFY(view->document()->toPlainText().contains(u"After 59."_qs));
        if (blocks > 1) {
            // The phrase does span two blocks.
            for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
                QVERIFY(!block.text().contains(query));
        }
        m_screen->showPreviewFind();
        search(query);
        QCOMPARE(m_screen->previewPane()->matchCount(), 1);
        QCOMPARE(counter(), u"Match 1 of 1"_qs);
        QTRY_VERIFY(!m_screen->previewPane()->highlightRects().isEmpty());
        const QList<QRectF> rects = m_screen->previewPane()->highlightRects();
        // One rectangle per block the match covers. The test expects each piece on a line of its
        // own.
        QCOMPARE(rects.size(), blocks); // each piece on a line of its own
        const QRectF line = rects.first();
        // A single line's rectangle, not the whole block's: wider than 10 pixels and lower than
        // 40.
        QVERIFY(line.width() > 10 && line.height() < 40);
        // On screen, its line at 0.3 of the view.
        QScrollBar *bar = m_screen->previewPane()->scrollBar();
        const qreal height = view->viewport()->height();
        const qreal at = line.top() - bar->value();
        QVERIFY2(at >= 0 && line.bottom() - bar->value() <= height,
                 qPrintable(u"line at %1 in a view of %2"_qs.arg(at).arg(height)));
        // The line's top should lie at 0.3 of the space left after its own height, within 2
        // pixels. In a view 500 high with a line of 20, that is 0.3 × 480 = 144.
        QVERIFY2(std::abs(at - 0.3 * (height - line.height())) <= 2,
                 qPrintable(u"line at %1 in a view of %2"_qs.arg(at).arg(height)));
    }

    void keysInTheFindFieldStayThere()
    {
        // 300 short paragraphs give a scroll range larger than the view.
        m_screen->updateState(u"para\n\n"_qs.repeated(300), std::nullopt, false);
        QTRY_VERIFY(m_screen->previewPane()->scrollBar() &&
                    m_screen->previewPane()->scrollBar()->maximum() > 100);
        m_screen->showPreviewFind();
        QTRY_COMPARE(QApplication::focusWidget(), panel()->searchField());
        const int before = m_screen->previewPane()->scrollBar()->value();
        // The keys go to the window, so they reach whatever holds the focus, as typed keys would.
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Down})
            QTest::keyClick(m_window->windowHandle(), key);
        // Any scrolling the keys cause is processed before the value is compared.
        QCoreApplication::processEvents();
        QCOMPARE(m_screen->previewPane()->scrollBar()->value(), before);
        // Without the field the same keys scroll.
        m_screen->setFocus();
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Down);
        QVERIFY(m_screen->previewPane()->scrollBar()->value() > before);
    }

    // Escape in the view's find field closes the panel and the keys scroll the
    // view again.
    void escapeClosesTheFindPanelAndGivesTheViewTheKeyboard()
    {
        m_screen->updateState(u"para\n\n"_qs.repeated(300), std::nullopt, false);
        QTRY_VERIFY(m_screen->previewPane()->scrollBar() &&
                    m_screen->previewPane()->scrollBar()->maximum() > 100);
        m_screen->showPreviewFind();
        QTRY_COMPARE(QApplication::focusWidget(), panel()->searchField());
        QTest::keyClicks(panel()->searchField(), u"para"_qs);
        // Escape goes to the window while the search field holds the focus, as a typed key would.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!panel()->isVisible());
        QTRY_VERIFY(m_screen->hasFocus());
        const int before = m_screen->previewPane()->scrollBar()->value();
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Down);
        QVERIFY(m_screen->previewPane()->scrollBar()->value() > before);
    }

    // Edit mode and back leaves the reader where they were, whether or not part of
    // the rendered text was selected before they scrolled away from it.
    void modeSwitchKeepsThePlaceRead_data()
    {
        QTest::addColumn<bool>("selectFirst");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("a selection at the top, scrolled away from") << true;
    }

    void modeSwitchKeepsThePlaceRead()
    {
        QFETCH(bool, selectFirst);
        // 400 paragraphs give a scroll range over 2000, so the middle is far from the top.
        m_screen->updateState(u"A paragraph of words.\n\n"_qs.repeated(400), std::nullopt, false);
        PreviewView *view = m_screen->previewPane()->view();
        QTRY_VERIFY(m_screen->previewPane()->scrollBar() &&
                    m_screen->previewPane()->scrollBar()->maximum() > 2000);
        if (selectFirst) {
            // A double click near the viewport's top left selects a word of the first paragraph.
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(30, 15));
            QTRY_VERIFY(m_screen->previewPane()->hasSelection());
        }
        QScrollBar *bar = m_screen->previewPane()->scrollBar();
        // The view scrolls to the middle, more than 1000 away from the selection, which the check
        // below confirms.
        bar->setValue(bar->maximum() / 2);
        const int place = bar->value();
        QVERIFY(place > 1000);

        m_screen->toggleMode();
        QVERIFY(!m_screen->isPreviewMode());
        m_screen->toggleMode();
        QVERIFY(m_screen->isPreviewMode());
        // Events are processed so the place kept across the switch is applied before it is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(view->verticalScrollBar()->value(), place);
        // The switch back drops the selection but keeps the scroll position.
        QVERIFY(!m_screen->previewPane()->hasSelection());
    }

    void selectionCopyAndContextMenu()
    {
        QSignalSpy has(m_screen->previewPane(), &PreviewPane::hasSelectionChanged);
        // With nothing selected, copySelection reports false and copies nothing.
        QVERIFY(!m_screen->previewPane()->copySelection());

        PreviewView *view = m_screen->previewPane()->view();
        // Right click without a selection: only "Select all".
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(20, 20));
        // The view's signal is emitted directly, so the menu is opened the way the view asks for
        // it.
        emit view->contextMenuWanted(view->mapToGlobal(QPoint(20, 20)));
        QMenu *menu = m_screen->findChild<QMenu *>();
        QVERIFY(menu);
        QStringList labels;
        for (QAction *action : menu->actions())
            labels << action->text();
        QCOMPARE(labels, QStringList{u"Select all"_qs});
        menu->actions().first()->trigger();
        // Closing the menu removes it from the screen's children, possibly later, so that is
        // waited for.
        menu->close();
        QTRY_VERIFY(!m_screen->findChild<QMenu *>());

        QVERIFY(m_screen->previewPane()->hasSelection());
        // Select all sends the selection-changed signal once.
        QCOMPARE(has.size(), 1);
        const QString selected = m_screen->previewPane()->selectionText().value();
        // The heading and the paragraph after it come back in the selection joined by a newline.
        QVERIFY(selected.startsWith(u"Welcome to Quillory\nA lightweight"_qs));

        QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(20, 20));
        emit view->contextMenuWanted(view->mapToGlobal(QPoint(20, 20)));
        menu = m_screen->findChild<QMenu *>();
        labels.clear();
        for (QAction *action : menu->actions())
            labels << action->text();
        QCOMPARE(labels, (QStringList{u"Copy"_qs, u"Select all"_qs}));
        // The clipboard is cleared first, so its text afterwards can only come from Copy.
        QGuiApplication::clipboard()->clear();
        menu->actions().first()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);
        menu->close();

        QGuiApplication::clipboard()->clear();
        QVERIFY(m_screen->previewPane()->copySelection());
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);

        m_screen->previewPane()->clearSelection();
        QVERIFY(!m_screen->previewPane()->hasSelection());
        QCOMPARE(has.size(), 2);
        QVERIFY(!m_screen->previewPane()->copySelection());
    }

    void ctrlASelectsAllInViewMode()
    {
        m_screen->setFocus();
        QTRY_VERIFY(m_screen->hasFocus());
        // The shortcut goes to the screen itself, so select all works without focus inside the
        // view.
        QTest::keyClick(m_screen, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(m_screen->previewPane()->hasSelection());
    }

    // Documents too large for the first part of the build: a link opens the other
    // document at its top, Back returns to the place left, Forward to the top again.
    void linkBackAndForwardLandWhereTheyShould()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(u"a.md"_qs);
        const QString b = dir.filePath(u"b.md"_qs);
        for (const QString &path : {a, b}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 3000 paragraphs per file. Each one names its file's last four characters, "a.md" or
            // "b.md".
            for (int i = 0; i < 3000; ++i)
                f.write(QStringLiteral("Paragraph %1 of %2, with a few words to lay out.\n\n")
                            .arg(i)
                            .arg(path.right(4))
                            .toUtf8());
        }
        // Waits until the view is no longer building, up to 20 seconds.
        auto waitBuilt = [this] {
            QTRY_VERIFY_WITH_TIMEOUT(!m_screen->previewPane()->view()->isBuilding(), 20000);
        };
        QFile text(a);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCoro::waitFor(
            m_screen->updateState(QString::fromUtf8(text.readAll()), a, false, HistoryMode::Reset));
        waitBuilt();
        QScrollBar *bar = m_screen->previewPane()->scrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 20000, 20000);
        // The reader's place in a.md, which Back must return to. The short wait lets events run
        // before the link is followed.
        bar->setValue(15000);
        QTest::qWait(50);

        QCoro::waitFor(m_screen->openPreviewLink(u"b.md"_qs));
        QTRY_VERIFY(m_window->windowTitle().endsWith(u"b.md"_qs));
        waitBuilt();
        // After the build has settled the view must still be at the top, so a late restore of a
        // scroll position would show here.
        QTest::qWait(300);
        QCOMPARE(m_screen->previewPane()->scrollBar()->value(), 0);

        QCoro::waitFor(m_screen->navigateHistory(-1));
        waitBuilt();
        // Back may reach 15000 only after the build, so it is waited for, then checked again after
        // a pause to make sure it stays.
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->previewPane()->scrollBar()->value(), 15000, 5000);
        QTest::qWait(300);
        QCOMPARE(m_screen->previewPane()->scrollBar()->value(), 15000);

        QCoro::waitFor(m_screen->navigateHistory(+1));
        waitBuilt();
        QTest::qWait(300);
        QCOMPARE(m_screen->previewPane()->scrollBar()->value(), 0);
    }

    void externalLinksGoToTheSystem()
    {
        // External addresses go to the platform at once, in the order given, as the list compare
        // shows.
        m_screen->openPreviewLink(u"https://example.com/page"_qs);
        m_screen->openPreviewLink(u"mailto:a@example.com"_qs);
        QCOMPARE(m_platform->openedUrls,
                 (QList<QUrl>{QUrl(u"https://example.com/page"_qs), QUrl(u"mailto:a@example.com"_qs)}));
        m_screen->openMarkdownCheatsheet();
        // The cheatsheet opens the URL built in as QUILLORY_CHEATSHEET_URL.
        QCOMPARE(m_platform->openedUrls.last(), QUrl(QStringLiteral(QUILLORY_CHEATSHEET_URL)));
    }

    void launchersAreNeverHandedOver()
    {
        QTemporaryDir dir;
        QFile launcher(dir.filePath(u"evil.desktop"_qs));
        QVERIFY(launcher.open(QIODevice::WriteOnly));
        launcher.write("[Desktop Entry]\nExec=xterm\n");
        launcher.close();
        // A link to a local .desktop file is not given to the platform, so its URL list stays
        // empty.
        m_screen->openPreviewLink(QUrl::fromLocalFile(launcher.fileName()).toString());
        QVERIFY(m_platform->openedUrls.isEmpty());
    }

    // A link whose address has a space opens the file next to the document; an
    // address of an unknown scheme is refused with the link error.
    void linksReadLenientlyAndOnlyKnownSchemesLeave()
    {
        QTemporaryDir dir;
        const QString doc = dir.filePath(u"readme.md"_qs);
        const QString notes = dir.filePath(u"my notes.md"_qs);
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# My notes\n");
        file.close();
        // The document's path is given, so relative links resolve against its folder, where "my
        // notes.md" lies.
        m_screen->updateState(u"[notes](<my notes.md>) and [run](javascript:alert(1))"_qs, doc, false);
        QTRY_VERIFY(m_screen->previewPane()->view()->document()->toPlainText().contains(u"notes"_qs));

        m_screen->openPreviewLink(u"javascript:alert(1)"_qs);
        // An unknown scheme brings up the link error dialog, and nothing goes to the platform.
        QTRY_VERIFY(test::theDialog());
        QCOMPARE(test::bodyOf(test::theDialog()),
                 u"Sorry, unable to open this link:\njavascript:alert(1)"_qs);
        // The dialog is deleted, so the later check that no dialog shows is a fresh one.
        delete test::theDialog();
        QVERIFY(m_platform->openedUrls.isEmpty());

        m_screen->openPreviewLink(u"my notes.md"_qs);
        // The space in the address is kept: the session opens the file "my notes.md" next to the
        // document.
        QTRY_COMPARE(m_screen->session()->currentFile(), std::optional<QString>(notes));
        QVERIFY(!test::theDialog());
        QTRY_VERIFY(m_screen->previewPane()->view()->document()->toPlainText().contains(u"My notes"_qs));
    }

    // Find sees what is shown: the text of a folded "details" is not found until it
    // opens, and a link to a heading inside a folded block opens it.
    void foldedDetailsAndFindAndAnchors()
    {
        // One needle inside the details block and one after it, then 60 fillers below.
        QString text = u"# Top\n\n<details><summary>More</summary>\n\nA needle here.\n\n## Inside\n\n"
                       "</details>\n\nAnother needle.\n"_qs;
        for (int i = 0; i < 60; ++i)
            text += u"\nFiller paragraph.\n"_qs;
        m_screen->updateState(text, std::nullopt, false);
        PreviewView *view = m_screen->previewPane()->view();
        QTRY_VERIFY(view->document()->toPlainText().contains(u"needle"_qs));
        QCOMPARE(view->foldCount(), 1);
        m_screen->showPreviewFind();
        search(u"needle"_qs);
        QCOMPARE(m_screen->previewPane()->matchCount(), 2);
        // Next makes the second needle current, the one after the folded block.
        button(u"Next"_qs)->click();
        QCOMPARE(counter(), u"Match 2 of 2"_qs);

        view->setFolded(0, true);
        // Folding hides the first needle, so only one match is left, the current one.
        QCOMPARE(m_screen->previewPane()->matchCount(), 1);
        // The current match is still the one shown, highlighted where it now is.
        QCOMPARE(counter(), u"Match 1 of 1"_qs);
        QTRY_COMPARE(m_screen->previewPane()->highlightRects().size(), 1);
        // The block starting with "Another" holds the second needle. The highlight's center must
        // lie inside it.
        QTextBlock another = view->document()->begin();
        while (another.isValid() && !another.text().startsWith(u"Another"_qs))
            another = another.next();
        QVERIFY(
            view->blockRect(another).contains(m_screen->previewPane()->highlightRects().value(0).center()));

        // Opening the block restores both matches, and the second stays current.
        view->setFolded(0, false);
        QCOMPARE(m_screen->previewPane()->matchCount(), 2);
        QCOMPARE(counter(), u"Match 2 of 2"_qs);
        button(u"Close"_qs)->click();

        // The heading "Inside" lies in the folded block. Following its anchor opens the block and
        // scrolls down to it.
        view->setFolded(0, true);
        m_screen->openPreviewLink(u"#inside"_qs);
        QTRY_VERIFY(!view->isFolded(0));
        QVERIFY(m_screen->previewPane()->scrollBar()->value() > 0);
    }

    // A footnote reference leads to its footnote and the footnote's "↩" leads back,
    // also from a paragraph that holds inline HTML.
    void footnotesLeadThereAndBack_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::newRow("markdown") << u"Press the key[^k] now."_qs;
        QTest::newRow("inline html") << u"Press <kbd>Q</kbd>[^k] now."_qs;
    }

    void footnotesLeadThereAndBack()
    {
        QFETCH(QString, paragraph);
        // Thirty fillers before and sixty after keep the reference and the note apart, so they are
        // never on screen together.
        QString text = u"# Top\n\n"_qs;
        for (int i = 0; i < 30; ++i)
            text += u"Filler paragraph before.\n\n"_qs;
        text += paragraph + u"\n\n"_qs;
        for (int i = 0; i < 60; ++i)
            text += u"Filler paragraph after.\n\n"_qs;
        text += u"[^k]: The note.\n"_qs;
        m_screen->updateState(text, std::nullopt, false);
        PreviewView *view = m_screen->previewPane()->view();
        QTRY_VERIFY(view->document()->toPlainText().contains(u"The note."_qs));
        QScrollBar *bar = m_screen->previewPane()->scrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // True when the first block starting with the given text lies wholly within the viewport.
        // A missing block counts as not shown.
        const auto shown = [view, bar](const QString &start) {
            QTextBlock block = view->document()->begin();
            while (block.isValid() && !block.text().startsWith(start))
                block = block.next();
            const QRectF rect = view->blockRect(block);
            return block.isValid() && rect.top() >= bar->value() &&
                   rect.bottom() <= bar->value() + view->viewport()->height();
        };
        QVERIFY(!shown(u"Press"_qs));
        QVERIFY(!shown(u"The note."_qs));
        // The footnote's anchor, reached from the reference.
        m_screen->openPreviewLink(u"#fn-1"_qs);
        QTRY_VERIFY(shown(u"The note."_qs));
        QVERIFY(!shown(u"Press"_qs));
        // The anchor back to the reference, as the note's "↩" uses.
        m_screen->openPreviewLink(u"#fnref-1"_qs);
        QTRY_VERIFY(shown(u"Press"_qs));
        QVERIFY(!shown(u"The note."_qs));
    }

    void anchorsWithoutHeadingDoNothing()
    {
        // The heading this anchor names is at the top, so the view stays at 0. The unknown anchor
        // moves nothing and sends nothing out.
        m_screen->openPreviewLink(u"#welcome-to-quillory"_qs);
        m_screen->openPreviewLink(u"#no-such-heading"_qs);
        QCOMPARE(m_screen->previewPane()->scrollBar()->value(), 0);
        QVERIFY(m_platform->openedUrls.isEmpty());
    }
};

QTEST_MAIN(TestPreviewScreen)
#include "tst_previewscreen.moc"
