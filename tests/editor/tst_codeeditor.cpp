// SPDX-License-Identifier: MIT
#include "editor/codeeditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

// The colour the highlighter gave the unit at `column` of a line.
// The line is set one glyph per character, not shaped: one format over all of it
// that says so, and nothing else (no colours).
bool isUnshaped(const QTextBlock &block)
{
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    return formats.size() == 1 && formats[0].start == 0 && formats[0].length == block.length() - 1 &&
           formats[0].format.fontStyleStrategy() == QFont::PreferNoShaping &&
           formats[0].format.properties().size() == 1;
}

QColor colorAt(const QTextBlock &block, int column)
{
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    QColor color;
    for (const QTextLayout::FormatRange &r : formats) {
        if (column >= r.start && column < r.start + r.length &&
            r.format.hasProperty(QTextFormat::ForegroundBrush))
            color = r.format.foreground().color();
    }
    return color;
}

} // namespace

class TstCodeEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<CodeEditor> m_editor;

    void load(const QString &text)
    {
        m_editor->loadText(text);
        m_editor->finishLoading();
        m_editor->highlighter()->finishNow();
    }
    QTextBlock line(int n) const { return m_editor->document()->findBlockByNumber(n); }

private slots:
    void init()
    {
        m_editor = std::make_unique<CodeEditor>(false);
        m_editor->resize(600, 400);
        m_editor->show();
    }
    void cleanup() { m_editor.reset(); }

    void paletteColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("heading");
        QTest::addColumn<QColor>("quote");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << false << QColor(0xE45649) << QColor(0xA0A1A7) << QColor(0x383A42);
        QTest::newRow("dark") << true << QColor(0xE06C75) << QColor(0x5C6370) << QColor(0xABB2BF);
    }

    void paletteColours()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, heading);
        QFETCH(QColor, quote);
        QFETCH(QColor, text);
        m_editor->setDark(dark);
        load(QStringLiteral("# Title\n> quoted\nplain"));
        QCOMPARE(colorAt(line(0), 2), heading);
        QCOMPARE(colorAt(line(1), 3), quote);
        QCOMPARE(colorAt(line(2), 1), text);
    }

    void fencedCodeIsOneBlockAndHeadingsInsideAreCode()
    {
        load(QStringLiteral("```cpp\n# not a heading\n```\n# heading"));
        const QColor code = HighlightPalette::atomOneLight().string;
        QCOMPARE(colorAt(line(1), 3), code);
        QCOMPARE(colorAt(line(3), 3), HighlightPalette::atomOneLight().section);
        // Opening a fence above recolours what follows, line states cascading.
        QTextCursor c(m_editor->document());
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("\n~~~\nx"));
        QTextCursor top(m_editor->document());
        top.insertText(QStringLiteral("~~~\n"));
        m_editor->highlighter()->finishNow();
        QCOMPARE(colorAt(line(4), 3), code);
        QCOMPARE(colorAt(line(6), 0), HighlightPalette::atomOneLight().foreground);
    }

    // A line that grew to megabytes in the editor (a loaded one is held in pieces)
    // is not coloured and not laid out by the colouring, but the state it leaves
    // (a fence opened or not) carries on to the lines after it. Unless a character
    // in it needs shaping, it is laid out unshaped.
    void longLinesKeepTheStateOfTheLinesAfterThem_data()
    {
        QTest::addColumn<QString>("longLine");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("codeAfter"); // the line after the long one is inside a fence
        QTest::addColumn<bool>("unshaped");
        const QString words = QString(u"word "_s).repeated(MarkdownHighlighter::kLongLineChars / 4);
        QTest::newRow("plain") << words << QString() << false << true;
        QTest::newRow("opens a fence") << u"```"_s + words << QString() << true << true;
        QTest::newRow("inside a fence") << words << u"~~~\n"_s << true << true;
        QTest::newRow("emphasis and links")
            << QString(u"*a* [b](c) "_s).repeated(2500) << QString() << false << true;
        QTest::newRow("Greek, Cyrillic, kana, emoji")
            << QString(u"λόγος слово テスト 😀 "_s).repeated(2000) << QString() << false << true;
        QTest::newRow("Arabic at the end") << words + u"كلمة"_s << QString() << false << false;
        QTest::newRow("a combining accent") << u"e\u0301 "_s + words << QString() << false << false;
    }
    void longLinesKeepTheStateOfTheLinesAfterThem()
    {
        QFETCH(QString, longLine);
        QFETCH(QString, before);
        QFETCH(bool, codeAfter);
        QFETCH(bool, unshaped);
        // Far from both ends, so nothing the editor shows lays it out.
        const QString filler = u"text\n"_s.repeated(300);
        load(filler + before + u"\n# after\n"_s + filler);
        const int longAt = 300 + int(before.count(u'\n'));
        QTextCursor grow(line(longAt));
        grow.insertText(longLine);
        m_editor->highlighter()->finishNow();
        QVERIFY(m_editor->softBreaks().isEmpty());
        const QTextBlock longBlock = line(longAt);
        QCOMPARE(longBlock.text(), longLine);
        QCOMPARE(isUnshaped(longBlock), unshaped);
        if (!unshaped)
            QVERIFY(longBlock.layout()->formats().isEmpty());
        else // new formats drop the layout the edit made, and the colouring makes none
            QCOMPARE(longBlock.layout()->lineCount(), 0);
        // Its analysis is kept across paints (the caret's blink repaints it).
        QVERIFY(longBlock.layout()->cacheEnabled());
        QVERIFY(!line(longAt - 1).layout()->cacheEnabled());
        const HighlightPalette p = HighlightPalette::atomOneLight();
        QCOMPARE(colorAt(line(longAt + 1), 2), codeAfter ? p.string : p.section);
        QCOMPARE(colorAt(line(longAt - 1), 1), before.isEmpty() ? p.foreground : p.string);

        // Opening a fence above it carries past it to the lines below: all is code.
        QTextCursor top(m_editor->document());
        top.insertText(u"```\n"_s);
        m_editor->highlighter()->finishNow();
        QCOMPARE(isUnshaped(line(longAt + 1)), unshaped);
        QCOMPARE(line(longAt + 1).layout()->lineCount(), 0);
        QCOMPARE(colorAt(line(longAt + 2), 2), p.string);
    }

    // A picture given inline is held in pieces, loaded or pasted: rows still break
    // at words (in one block of megabytes that took Qt minutes to lay out).
    void longUnbrokenRunsAreHeldInPieces()
    {
        const QString picture = u"![p](data:image/png;base64,"_s + QString(30'000, u'A') + u")"_s;
        const QString text = u"before\n\n"_s + picture + u"\n\nafter"_s;
        load(text);
        const QTextDocument *doc = m_editor->document();
        QCOMPARE(m_editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QVERIFY(m_editor->softBreaks().count() >= 2);
        QCOMPARE(m_editor->textBetween(0, doc->characterCount() - 1), text);

        load(u"plain"_s);
        QGuiApplication::clipboard()->setText(picture);
        QTextCursor end(m_editor->document());
        end.movePosition(QTextCursor::End);
        m_editor->setTextCursor(end);
        m_editor->paste();
        QVERIFY(m_editor->softBreaks().count() >= 2);
        QCOMPARE(m_editor->textBetween(0, doc->characterCount() - 1), u"plain"_s + picture);

        // A line that grows long in place is readied by the colouring; typing a
        // letter that needs shaping into it brings shaping back.
        load(u"plain"_s);
        QCOMPARE(m_editor->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        end = QTextCursor(m_editor->document());
        end.movePosition(QTextCursor::End);
        end.insertText(picture);
        m_editor->highlighter()->finishNow();
        QVERIFY(line(0).layout()->cacheEnabled());
        QVERIFY(isUnshaped(line(0)));
        end.insertText(u"ش"_s);
        m_editor->highlighter()->finishNow();
        QVERIFY(line(0).layout()->formats().isEmpty());
    }

    void inlineTokens()
    {
        load(QStringLiteral("see [link](http://x.org) and `code` and [^1]"));
        const HighlightPalette p = HighlightPalette::atomOneLight();
        QCOMPARE(colorAt(line(0), 5), p.string);  // link text
        QCOMPARE(colorAt(line(0), 12), p.symbol); // url
        QCOMPARE(colorAt(line(0), 31), p.string); // inline code
        QCOMPARE(colorAt(line(0), 42), p.symbol); // footnote
    }

    void headingFoldsItsSectionAndUnfoldsWhenTheCaretEnters()
    {
        load(QStringLiteral("# A\na1\n## B\nb1\n# C\nc1"));
        QVERIFY(m_editor->canFold(line(0)));
        QVERIFY(!m_editor->canFold(line(1)));
        QCOMPARE(m_editor->foldEnd(line(0)).blockNumber(), 3);
        QCOMPARE(m_editor->foldEnd(line(2)).blockNumber(), 3);
        m_editor->toggleFold(line(0));
        QVERIFY(m_editor->isFolded(line(0)));
        QVERIFY(!line(1).isVisible());
        QVERIFY(!line(3).isVisible());
        QVERIFY(line(4).isVisible());
        // An edit elsewhere keeps the fold.
        QTextCursor c(m_editor->document());
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("\nmore"));
        QVERIFY(!line(2).isVisible());
        // The caret entering the folded lines opens them.
        QTextCursor into(m_editor->document());
        into.setPosition(line(3).position());
        m_editor->setTextCursor(into);
        QVERIFY(line(3).isVisible());
        QVERIFY(!m_editor->isFolded(line(0)));
    }

    // A heading line folds; what makes one is read from its first characters only.
    void headingsFold_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("folds");
        QTest::newRow("one") << QStringLiteral("# A") << true;
        QTest::newRow("six, three spaces in") << QStringLiteral("   ###### A") << true;
        QTest::newRow("tab after") << QStringLiteral("##\tA") << true;
        QTest::newRow("alone") << QStringLiteral("###") << true;
        QTest::newRow("seven") << QStringLiteral("####### A") << false;
        QTest::newRow("four spaces in") << QStringLiteral("    # A") << false;
        QTest::newRow("no space after") << QStringLiteral("#A") << false;
        QTest::newRow("six then a letter") << QStringLiteral("   ######A") << false;
        QTest::newRow("long line") << QStringLiteral("## ") + QString(30'000, u'x') << true;
    }

    void headingsFold()
    {
        QFETCH(QString, line);
        QFETCH(bool, folds);
        load(line + QStringLiteral("\nafter"));
        QCOMPARE(m_editor->canFold(this->line(0)), folds);
    }

    void fencedBlockFolds()
    {
        load(QStringLiteral("text\n```\ncode\n# inside\n```\nafter"));
        QVERIFY(m_editor->canFold(line(1)));
        QVERIFY(!m_editor->canFold(line(3))); // a "heading" inside code
        QCOMPARE(m_editor->foldEnd(line(1)).blockNumber(), 4);
        m_editor->toggleFold(line(1));
        QVERIFY(!line(2).isVisible());
        QVERIFY(!line(4).isVisible());
        QVERIFY(line(5).isVisible());
        m_editor->toggleFold(line(1));
        QVERIFY(line(2).isVisible());
    }

    void largeTextLoadsOverSeveralTurns()
    {
        QString big;
        for (int i = 0; i < 60000; ++i)
            big += QStringLiteral("line %1 with *some* text\n").arg(i);
        QSignalSpy loaded(m_editor.get(), &CodeEditor::loaded);
        // The gutter is as wide as the whole text needs from the start: a change of
        // its width would lay out every line filled in so far once more.
        QList<int> gutterWidths;
        connect(m_editor.get(), &QPlainTextEdit::blockCountChanged, m_editor.get(),
                [&] { gutterWidths.append(m_editor->viewport()->geometry().left()); });
        m_editor->loadText(big);
        QVERIFY(m_editor->isLoading());
        QVERIFY(m_editor->isReadOnly());
        QVERIFY(loaded.wait(20000));
        QVERIFY(!m_editor->isReadOnly());
        QVERIFY(!m_editor->centerOnScroll());
        QVERIFY(gutterWidths.size() > 2);
        QCOMPARE(gutterWidths.count(gutterWidths.constLast()), gutterWidths.size());
        QCOMPARE(gutterWidths.constLast(), m_editor->viewport()->geometry().left());
        QCOMPARE(m_editor->document()->blockCount(), 60001);
        QCOMPARE(m_editor->textCursor().position(), 0);
        QVERIFY(!m_editor->document()->isUndoAvailable());
        QTRY_VERIFY_WITH_TIMEOUT(m_editor->highlighter()->isIdle(), 20000);
    }

    // Only the text's own changes are told: not the fill of a new document, not a
    // recolouring (of a theme change, or of the lines an edit touched).
    void onlyChangesOfTheTextAreTold()
    {
        QString text;
        for (int i = 0; i < 2000; ++i)
            text += QStringLiteral("# Heading %1\n\nSome *text* with `code`\n").arg(i);
        QSignalSpy edits(m_editor.get(), &CodeEditor::textEdited);
        QSignalSpy loaded(m_editor.get(), &CodeEditor::loaded);
        m_editor->loadText(text);
        QVERIFY(m_editor->isLoading());
        QVERIFY(loaded.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(m_editor->highlighter()->isIdle(), 20000);
        m_editor->setDark(true);
        QTRY_VERIFY_WITH_TIMEOUT(m_editor->highlighter()->isIdle(), 20000);
        QCOMPARE(edits.size(), 0);

        // "```" opens a fence: every line below is coloured again, and only the
        // three units typed are told.
        QTextCursor caret(m_editor->document());
        caret.setPosition(line(2).position());
        m_editor->setTextCursor(caret);
        QTest::keyClicks(m_editor.get(), QStringLiteral("```"));
        QTRY_VERIFY_WITH_TIMEOUT(m_editor->highlighter()->isIdle(), 20000);
        QCOMPARE(edits.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const qint64 at = qint64(line(2).position()) + i;
            QCOMPARE(edits[i], (QList<QVariant>{at, qint64(0), qint64(1)}));
        }
    }

    void pageKeysAndKeypadEnterAreLeftToTheScreen()
    {
        load(QStringLiteral("a\nb"));
        QKeyEvent page(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(m_editor.get(), &page);
        QVERIFY(!page.isAccepted());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(m_editor.get(), &enter);
        QVERIFY(!enter.isAccepted());
        QCOMPARE(m_editor->toPlainText(), QStringLiteral("a\nb"));
    }

    // Tab types the two-space indent; over several lines Tab indents and
    // Shift+Tab outdents them, in one undo step. Positions: caret, anchor.
    void tabIndents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tab at the caret") << u"ab"_s << 1 << 1 << false << u"a  b"_s;
        QTest::newRow("tab over a selection in one line") << u"abcd"_s << 1 << 3 << false << u"a  d"_s;
        QTest::newRow("tab over three lines") << u"a\nb\nc\nd"_s << 0 << 5 << false << u"  a\n  b\n  c\nd"_s;
        QTest::newRow("a selection ending at a line start leaves that line")
            << u"a\nb\nc"_s << 0 << 4 << false << u"  a\n  b\nc"_s;
        QTest::newRow("shift+tab over lines")
            << u"    a\n  b\nc\n\tq"_s << 0 << 14 << true << u"  a\nb\nc\nq"_s;
        QTest::newRow("shift+tab on one line") << u"   x"_s << 3 << 3 << true << u" x"_s;
    }

    void tabIndents()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(bool, shift);
        QFETCH(QString, expected);
        load(text);
        QTextCursor c(m_editor->document());
        c.setPosition(anchor);
        c.setPosition(caret, QTextCursor::KeepAnchor);
        m_editor->setTextCursor(c);
        QTest::keyClick(m_editor.get(), shift ? Qt::Key_Backtab : Qt::Key_Tab,
                        shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(m_editor->toPlainText(), expected);
        m_editor->undo();
        QCOMPARE(m_editor->toPlainText(), text);
    }

    // Keys typed while a text is filled in reach it once it is whole, in order.
    void keysWaitForTheText()
    {
        const QString big = u"line\n"_s.repeated(100'000);
        m_editor->loadText(big);
        QVERIFY(m_editor->isLoading());
        QTest::keyClicks(m_editor.get(), u"xy"_s);
        QVERIFY(m_editor->hasQueuedKeys());
        QTRY_VERIFY_WITH_TIMEOUT(!m_editor->isLoading(), 20000);
        QVERIFY(!m_editor->hasQueuedKeys());
        QCOMPARE(m_editor->toPlainText().left(6), u"xyline"_s);
        // A new text drops the keys meant for the one it replaces.
        m_editor->loadText(big);
        QTest::keyClicks(m_editor.get(), u"z"_s);
        m_editor->loadText(u"short"_s);
        QCOMPARE(m_editor->toPlainText(), u"short"_s);
        QVERIFY(!m_editor->hasQueuedKeys());
    }
};

QTEST_MAIN(TstCodeEditor)
#include "tst_codeeditor.moc"
