// SPDX-License-Identifier: MIT
#include "markdown/markdownparser.h"
#include "preview/previewpane.h"
#include "preview/previewview.h"
#include "render/markuppalette.h"
#include "render/previewimages.h"
#include "render/previewlinks.h"
#include "support/documentdump.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using namespace quillory;

namespace {

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray &type, const QByteArray &payload)
{
    QByteArray out;
    auto be32 = [&out](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((v >> shift) & 0xFF);
    };
    be32(quint32(payload.size()));
    out += type + payload;
    const quint32 crc = crc32(type + payload);
    be32(crc);
    return out;
}

// A few hundred bytes declaring a 50 000 x 50 000 picture.
QByteArray pngBomb()
{
    QByteArray header;
    auto be32 = [&header](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((v >> shift) & 0xFF);
    };
    be32(50000);
    be32(50000);
    header += char(8); // bit depth
    header += char(2); // truecolour
    header += QByteArray(3, '\0');
    const QByteArray zeros = qCompress(QByteArray(64 * 1024, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zeros) +
           chunk("IEND", {});
}

// A data: address of a 300 x 200 picture of noise. Noise does not compress: the
// address is far longer than what is decoded at once.
QString noiseAddress(bool percentEncoded)
{
    QImage noise(300, 200, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    return percentEncoded ? u"data:image/png,"_qs + QString::fromLatin1(png.toPercentEncoding())
                          : u"data:image/png;base64,"_qs + QString::fromLatin1(png.toBase64());
}

// Thousands of short paragraphs: far more than the few screens the view lays out
// ahead of the reader.
QString manyParagraphs()
{
    QString markdown;
    for (int i = 0; i < 6000; ++i)
        markdown += u"A paragraph of words, number %1, that goes on for a while.\n\n"_qs.arg(i);
    return markdown;
}

// Shows `view` and renders `markdown` in it until its layout rests.
bool renderUntilRest(PreviewView &view, const QString &markdown)
{
    view.resize(600, 400);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    QSignalSpy finished(&view, &PreviewView::renderFinished);
    view.setMarkdown(markdown, std::nullopt);
    view.finishBuild();
    return finished.wait(60000);
}

// A view inside a shown window (so that it can be hidden and shown again on its
// own), 600 x 400; null when the window did not come up.
PreviewView *viewInShownWindow(QWidget &window)
{
    auto *view = new PreviewView(&window);
    window.resize(700, 500);
    view->setGeometry(0, 0, 600, 400);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? view : nullptr;
}

// A view in a shown window (viewInShownWindow) with `markdown` rendered until its
// layout rests; null when the window did not come up or the render did not end.
PreviewView *renderedInShownWindow(QWidget &window, const QString &markdown)
{
    PreviewView *view = viewInShownWindow(window);
    if (!view)
        return nullptr;
    QSignalSpy finished(view, &PreviewView::renderFinished);
    view->setMarkdown(markdown, std::nullopt);
    view->finishBuild();
    return finished.wait(60000) ? view : nullptr;
}

QString documentText(PreviewView &view)
{
    return view.document()->toPlainText();
}

int imageCount(PreviewView &view, QSize *lastSize = nullptr)
{
    int count = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && !format.toImageFormat().name().startsWith(u"quillory-broken"_qs)) {
                ++count;
                if (lastSize)
                    *lastSize =
                        QSize(int(format.toImageFormat().width()), int(format.toImageFormat().height()));
            }
        }
    }
    return count;
}

QTextBlock blockWithText(PreviewView &view, const QString &text)
{
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(text))
            return block;
    }
    return {};
}

// Clicks the middle of the first line of the block holding `text`.
void clickText(PreviewView &view, const QString &text)
{
    const QTextBlock block = blockWithText(view, text);
    QVERIFY2(block.isValid(), qPrintable(text));
    const int at = int(block.text().indexOf(text));
    const QRectF rect = view.rangeRects(block, at, at + int(text.size())).value(0);
    QVERIFY(!rect.isEmpty());
    const QPoint point = rect.center().toPoint() -
                         QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
}

// The block at a document point, as a click there would find it.
QString textAt(PreviewView &view, QPointF point)
{
    const int position = view.document()->documentLayout()->hitTest(point, Qt::ExactHit);
    return position < 0 ? QString() : view.document()->findBlock(position).text();
}

// The pictures the document holds, in document order (placeholders' icons left out).
QList<QImage> heldImages(PreviewView &view)
{
    QList<QImage> images;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat() || format.toImageFormat().name().startsWith(u"quillory-broken"_qs))
                continue;
            images << view.document()
                          ->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))
                          .value<QImage>();
        }
    }
    return images;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestPreviewView : public QObject
{
    Q_OBJECT
private slots:
    // A document sent to the freeing thread is watched no more: Qt would hand its
    // layout's events there to a filter on the window's thread.
    void init()
    {
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("event filter cannot be in a different thread")));
    }

    void imageSources_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("text");
        const QString png = QString::fromLatin1(pngBytes(30, 20).toBase64());
        QTest::newRow("data base64") << u"![x](data:image/png;base64,"_qs + png + u")"_qs << false << 1
                                     << QString();
        QTest::newRow("data percent-encoded")
            << u"![x](data:image/png,"_qs + QString::fromLatin1(pngBytes(30, 20).toPercentEncoding()) +
                   u")"_qs
            << false << 1 << QString();
        QTest::newRow("data without payload")
            << u"![alt](data:image/png;base64,)"_qs << false << 0 << u"alt"_qs;
        QTest::newRow("relative next to saved document") << u"![x](logo.png)"_qs << true << 1 << QString();
        QTest::newRow("size suffix ignored") << u"![x](logo.png#10x10)"_qs << true << 1 << QString();
        QTest::newRow("file uri") << u"![x](file://DIR/logo.png)"_qs << false << 1 << QString();
        QTest::newRow("relative in unsaved document")
            << u"![the logo](logo.png)"_qs << false << 0 << u"the logo"_qs;
        QTest::newRow("missing file") << u"![the logo](nothere.png)"_qs << true << 0 << u"image not found"_qs;
        QTest::newRow("drive letter reads as a scheme")
            << u"![drive](C:/pics/logo.png)"_qs << true << 0 << u"drive"_qs;
        QTest::newRow("other scheme") << u"![ftp](ftp://host/logo.png)"_qs << true << 0 << u"ftp"_qs;
        QTest::newRow("not an image") << u"![x](notes.txt)"_qs << true << 0 << u"image not found"_qs;
        QTest::newRow("decompression bomb") << u"![x](bomb.png)"_qs << true << 0 << u"image not found"_qs;
        // Addresses a strict parse refuses.
        QTest::newRow("angle brackets with a space") << u"![x](<my logo.png>)"_qs << true << 1 << QString();
        QTest::newRow("windows-style folders") << u"![x](pics\\logo.png)"_qs << true << 1 << QString();
        QTest::newRow("space, missing file")
            << u"![x](<no such.png>)"_qs << true << 0 << u"image not found"_qs;
        QTest::newRow("no address at all")
            << u"![the logo](<http://exa mple.com/a.png>)"_qs << true << 0 << u"the logo"_qs;
    }

    void imageSources()
    {
        QFETCH(QString, markdown);
        QFETCH(bool, saved);
        QFETCH(int, images);
        QFETCH(QString, text);
        QTemporaryDir dir;
        QFile logo(dir.filePath(u"logo.png"_qs));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write(pngBytes(40, 30));
        logo.close();
        QVERIFY(QFile::copy(logo.fileName(), dir.filePath(u"my logo.png"_qs)));
        QVERIFY(QDir(dir.path()).mkdir(u"pics"_qs));
        QVERIFY(QFile::copy(logo.fileName(), dir.filePath(u"pics/logo.png"_qs)));
        QFile notes(dir.filePath(u"notes.txt"_qs));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("just text");
        notes.close();
        QFile bomb(dir.filePath(u"bomb.png"_qs));
        QVERIFY(bomb.open(QIODevice::WriteOnly));
        bomb.write(pngBomb());
        bomb.close();

        markdown.replace(u"DIR"_qs, dir.path());
        PreviewView view;
        view.resize(600, 400);
        view.setMarkdown(markdown, saved ? std::optional<QString>(dir.filePath(u"doc.md"_qs)) : std::nullopt);
        view.finishBuild();
        // Local pictures are decoded on a worker; their stand-ins wait for them.
        QTRY_COMPARE(view.images()->pendingCount(), 0);
        QCOMPARE(imageCount(view), images);
        if (!text.isEmpty())
            QVERIFY2(documentText(view).contains(text), qPrintable(documentText(view)));
    }

    // A long document is laid out only a few screens ahead of the reader, and the
    // layout rests until the reader scrolls on; the scroll bar tells the whole
    // length all the same. A jump far ahead shows the place once the layout has
    // got there in its steps: painting it lays nothing out at once.
    void theLayoutFollowsTheReader()
    {
        QString markdown;
        for (int i = 0; i < 6000; ++i) {
            markdown +=
                u"## Part %1\n\nA paragraph of words that goes on for a while, part %1.\n\n"_qs.arg(i);
            if (i % 50 == 0)
                markdown += u"| a | b |\n|---|---|\n| %1 | two |\n\n"_qs.arg(i);
        }
        markdown += u"The last words.\n"_qs;
        QWidget window;
        PreviewView *view = viewInShownWindow(window);
        QVERIFY(view);
        QSignalSpy finished(view, &PreviewView::renderFinished);
        view->setMarkdown(markdown, std::nullopt);
        view->finishBuild();
        QVERIFY(finished.wait(60000));
        QTextDocument *doc = view->document();
        const QTextBlock last = doc->lastBlock();
        QVERIFY(last.text().contains(u"The last words."_qs));
        const auto laidOut = [](const QTextBlock &block) { return block.layout()->lineCount() > 0; };
        const int rested = view->laidOutTo();
        QVERIFY2(rested > 0 && rested < doc->characterCount() / 4, qPrintable(QString::number(rested)));
        QVERIFY(!laidOut(last));
        // At rest: no step is taken any more.
        QSignalSpy progress(view, &PreviewView::renderProgress);
        QTest::qWait(300);
        QCOMPARE(view->laidOutTo(), rested);
        QCOMPARE(progress.count(), 0);
        QScrollBar *bar = view->verticalScrollBar();
        QVERIFY2(bar->maximum() > 100 * view->viewport()->height(),
                 qPrintable(QString::number(bar->maximum())));

        // Scrolling on, near the end of what is laid out, lays out further.
        const QTextBlock restedBlock = doc->findBlock(rested - 1);
        bar->setValue(int(view->blockRect(restedBlock).bottom()) - 2 * view->viewport()->height());
        QTRY_VERIFY(view->laidOutTo() > rested);
        QTRY_VERIFY(!progress.isEmpty() && finished.count() >= 2);

        // A jump to the end: painted empty at first, then shown.
        finished.clear();
        bar->setValue(bar->maximum());
        view->viewport()->repaint();
        QVERIFY(!laidOut(last));
        QVERIFY(finished.wait(60000));
        QTRY_VERIFY(view->laidOutTo() > doc->characterCount() / 2);
        const QTextBlock reached = doc->findBlock(std::min(view->laidOutTo(), doc->characterCount() - 1));
        QVERIFY(view->blockRect(reached).bottom() >= bar->value());
    }

    // A link to a heading near the end of a long document, or a find match there,
    // goes there at once: the view lays out what it takes to show it, and does not
    // wait for its background layout to get there first.
    void aRevealFarBelowTheLayoutShowsAtOnce_data()
    {
        QTest::addColumn<bool>("byFind");
        QTest::newRow("anchor link") << false;
        QTest::newRow("find") << true;
    }

    void aRevealFarBelowTheLayoutShowsAtOnce()
    {
        QFETCH(bool, byFind);
        QString markdown;
        for (int i = 0; i < 8000; ++i) {
            markdown +=
                u"## Part %1\n\nA paragraph of words that goes on for a while, part %1.\n\n"_qs.arg(i);
            if (i % 200 == 0)
                markdown += u"| a | b |\n|---|---|\n| %1 | two |\n\n```\ncode %1\n```\n\n"_qs.arg(i);
        }
        markdown += u"## The far heading\n\nIts words.\n\n"_qs;
        for (int i = 0; i < 300; ++i)
            markdown += u"After %1.\n\n"_qs.arg(i);
        PreviewPane pane(ColorScheme::light(), [] { return std::optional<QString>(); });
        pane.resize(600, 400);
        pane.setActive(true);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        PreviewView *view = pane.view();
        QSignalSpy finished(view, &PreviewView::renderFinished);
        pane.setSource(markdown, 1); // the first text of a pane with no owner
        view->finishBuild();
        QVERIFY(finished.wait(60000));
        const QTextBlock heading = blockWithText(*view, u"The far heading"_qs);
        QVERIFY(heading.isValid());
        QVERIFY(view->laidOutTo() < heading.position());
        QCOMPARE(heading.layout()->lineCount(), 0);

        if (byFind)
            pane.runFind(u"far heading"_qs);
        else
            pane.scrollToAnchor(u"the-far-heading"_qs);
        QCoreApplication::processEvents();
        QVERIFY(heading.layout()->lineCount() > 0);
        QScrollBar *bar = view->verticalScrollBar();
        const QRectF rect = view->blockRect(heading);
        QVERIFY2(rect.top() >= bar->value() && rect.bottom() <= bar->value() + view->viewport()->height(),
                 qPrintable(u"heading at %1, view at %2"_qs.arg(rect.top()).arg(bar->value())));
        // Only what it takes was laid out: not the text half way down.
        const QTextBlock between = blockWithText(*view, u"part 2000."_qs);
        QCOMPARE(between.layout()->lineCount(), 0);
        if (byFind) {
            QCOMPARE(pane.matchCount(), 1);
            // The highlight follows after the next frame.
            QTRY_COMPARE(pane.highlightRects().size(), 1);
            QVERIFY(pane.highlightRects().first().intersects(view->blockRect(heading)));
        }
        // The text passed over is there for find and copy all the same.
        pane.runFind(u"part 2000."_qs);
        QCOMPARE(pane.matchCount(), 1);
        pane.runFind(u"far heading"_qs);
        QCoreApplication::processEvents();
        const qreal onScreen = view->blockRect(heading).top() - bar->value();
        pane.selectAll();
        QVERIFY(pane.selectionText() && pane.selectionText()->contains(u"part 2000."_qs));
        pane.clearSelection();
        QCOMPARE(view->blockRect(heading).top() - bar->value(), onScreen);
        // It is laid out in the background, and the heading stays where it shows.
        QTRY_VERIFY_WITH_TIMEOUT(!view->hasLayoutGaps(), 60000);
        QVERIFY(between.isVisible() && between.layout()->lineCount() > 0);
        const qreal now = view->blockRect(heading).top() - bar->value();
        QVERIFY2(std::abs(now - onScreen) <= 1,
                 qPrintable(u"heading at %1, was at %2"_qs.arg(now).arg(onScreen)));
        // The highlight went with its match.
        QCOMPARE(pane.highlightRects().size(), 1);
        QVERIFY(pane.highlightRects().first().intersects(view->blockRect(heading)));
        // Every block is laid out once more.
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            QVERIFY2(block.layout()->lineCount() > 0, qPrintable(block.text()));
    }

    // The code of a long document is coloured as it comes to be shown, not all of
    // it up front; the blocks around a block coloured late stay laid out (its new
    // formats cleared its lines; the document's layout must hear of that at once).
    void longDocumentCodeIsColouredWhenItShows()
    {
        QString markdown;
        for (int i = 0; i < 4000; ++i)
            markdown +=
                u"## Part %1\n\nSome words of part %1.\n\n```cpp\n// note %1\nint value_%1 = %1;\n```\n\n"_qs
                    .arg(i);
        QWidget window;
        PreviewView *view = renderedInShownWindow(window, markdown);
        QVERIFY(view);
        const QTextBlock far = blockWithText(*view, u"int value_3500 = 3500;"_qs);
        QVERIFY(far.isValid());
        QVERIFY(far.layout()->formats().isEmpty());

        bool reached = false;
        view->whenLaidOutTo(far.position(), [&] { reached = true; });
        QTRY_VERIFY_WITH_TIMEOUT(reached, 30000);
        view->verticalScrollBar()->setValue(int(view->blockRect(far).top()) - 50);
        QTRY_VERIFY_WITH_TIMEOUT(!far.layout()->formats().isEmpty(), 20000);
        view->viewport()->repaint();
        QCOMPARE(far.text(), u"// note 3500\u2028int value_3500 = 3500;"_qs);
        const auto formatAt = [&](int at) {
            for (const auto &range : far.layout()->formats()) {
                if (at >= range.start && at < range.start + range.length)
                    return range.format;
            }
            return QTextCharFormat();
        };
        const int type = int(far.text().indexOf(u"int"_qs));
        QCOMPARE(formatAt(type).foreground().color(), MarkupPalette::codeColor(u"hl-type"_qs, false));
        QVERIFY(formatAt(0).fontItalic());
        QVERIFY(!formatAt(type + 4).foreground().style());
        // Everything on screen is laid out, the coloured block and those around it.
        // (Measuring a block lays it out if it is not; one taken as laid out but
        // without its lines stays so.)
        const QTextBlock top = view->document()->findBlock(view->cursorForPosition(QPoint(0, 0)).position());
        const int bottom = view->verticalScrollBar()->value() + view->viewport()->height();
        int onScreen = 0;
        for (QTextBlock block = top; block.isValid() && view->blockRect(block).top() < bottom;
             block = block.next(), ++onScreen)
            QVERIFY2(block.layout()->lineCount() > 0, qPrintable(block.text()));
        QVERIFY(onScreen >= 6);
        // Code the reader never came to stays as it is.
        QVERIFY(blockWithText(*view, u"int value_3990 = 3990;"_qs).layout()->formats().isEmpty());
    }

    // A long text with nowhere to cut an opening part (one paragraph of
    // megabytes) takes a while to parse: the window does not wait for that.
    void aLongTextWithNoOpeningPartIsNotWaitedFor()
    {
        const QString markdown = u"word "_qs.repeated(1'200'000) + u"end"_qs;
        PreviewView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy built(&view, &PreviewView::buildFinished);
        view.setMarkdown(markdown, std::nullopt);
        QVERIFY(view.document()->isEmpty());
        QVERIFY(built.wait(60000));
        QVERIFY(documentText(view).endsWith(u"end"_qs));
    }

    // A picture that arrives for a place below the layout waits there (putting it
    // in would lay the document out to it at once) and is put in when the layout
    // gets there.
    void aPictureBelowTheLayoutWaitsForIt()
    {
        QString markdown = manyParagraphs();
        markdown += u"![noise]("_qs + noiseAddress(false) + u")\n"_qs;
        PreviewView view;
        QVERIFY(renderUntilRest(view, markdown));
        QCOMPARE(view.images()->pendingCount(), 1);
        QTest::qWait(500); // decoded meanwhile, on its worker thread
        QCOMPARE(view.images()->pendingCount(), 1);
        QVERIFY(view.document()->lastBlock().layout()->lineCount() == 0);
        view.whenLaidOutTo(view.document()->characterCount() - 1, [] {});
        QTRY_COMPARE_WITH_TIMEOUT(view.images()->pendingCount(), 0, 60000);
        QSize shown;
        QCOMPARE(imageCount(view, &shown), 1);
        QCOMPARE(shown, QSize(300, 200));
    }

    // Someone waiting for a place far down gets it once the layout is there.
    void waitingForAPlaceLaysOutUpToIt()
    {
        QString markdown = manyParagraphs();
        PreviewView view;
        QVERIFY(renderUntilRest(view, markdown));
        const QTextBlock target = view.document()->lastBlock().previous();
        const int end = target.position() + target.length();
        QVERIFY(view.laidOutTo() < end);
        bool arrived = false;
        view.whenLaidOutTo(end, [&] {
            arrived = true;
            QVERIFY(view.laidOutTo() >= end);
            QVERIFY(target.layout()->lineCount() > 0);
        });
        QVERIFY(!arrived);
        QTRY_VERIFY_WITH_TIMEOUT(arrived, 60000);
        // A place already laid out: at once.
        bool atOnce = false;
        view.whenLaidOutTo(10, [&] { atOnce = true; });
        QVERIFY(atOnce);
    }

    // A view shown again at the width its text was laid out at (after edit mode)
    // or given only a new height keeps its layout; a new width lays it out again.
    void theLayoutIsRedoneOnlyForANewWidth()
    {
        QString markdown;
        for (int i = 0; i < 3000; ++i)
            markdown += u"| a | b |\n|---:|---|\n| %1 | two |\n\nA paragraph of words.\n\n"_qs.arg(i);
        QWidget window;
        PreviewView *view = viewInShownWindow(window);
        QVERIFY(view);
        QSignalSpy finished(view, &PreviewView::renderFinished);
        view->setMarkdown(markdown, std::nullopt);
        QVERIFY(finished.wait(120000));
        QSignalSpy progress(view, &PreviewView::renderProgress);
        const int reached = view->laidOutTo();
        QVERIFY(reached > 0);

        view->hide();
        view->setGeometry(0, 0, 600, 300);
        QTest::qWait(50);
        view->show();
        QTest::qWait(100);
        QCOMPARE(view->laidOutTo(), reached);
        QCOMPARE(progress.count(), 0);

        view->setGeometry(0, 0, 500, 300);
        QTRY_VERIFY(progress.count() > 0);
    }

    // A picture past Qt's own decoding limit but inside ours shows, held at the
    // width it is shown at rather than at its full resolution.
    void largePicturesAreHeldAtTheShownSize()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"big.png"_qs);
        {
            QImage big(6000, 6000, QImage::Format_RGB32);
            big.fill(Qt::darkCyan);
            QVERIFY(big.save(path, "PNG"));
        }
        PreviewView view;
        view.resize(600, 400);
        view.setMarkdown(u"![big](big.png)"_qs, dir.filePath(u"doc.md"_qs));
        view.finishBuild();
        // Local pictures are decoded on a worker; their stand-ins wait for them.
        QTRY_COMPARE(view.images()->pendingCount(), 0);
        QCOMPARE(imageCount(view), 1);
        QVERIFY(!documentText(view).contains(u"image not found"_qs));
        // Held at the shown width, standing for the whole picture.
        const QImage held = PreviewImages::readFile(path, 600);
        QCOMPARE(held.width(), 600);
        QCOMPARE(held.deviceIndependentSize().toSize(), QSize(6000, 6000));
        QCOMPARE(PreviewImages::readFile(path).width(), 6000);
    }

    void htmlImageTakesItsRequestedSize_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QSize>("size");
        QTest::newRow("none: natural") << u"<img src=\"logo.png\">"_qs << QSize(40, 30);
        QTest::newRow("width keeps proportions")
            << u"<img src=\"logo.png\" width=\"20\">"_qs << QSize(20, 15);
        QTest::newRow("height in px") << u"<img src=\"logo.png\" height=\"60px\">"_qs << QSize(80, 60);
        QTest::newRow("both") << u"<img src=\"logo.png\" width=\"10\" height=\"50\">"_qs << QSize(10, 50);
        QTest::newRow("percentage ignored") << u"<img src=\"logo.png\" width=\"50%\">"_qs << QSize(40, 30);
        QTest::newRow("wider than the view shrinks")
            << u"<img src=\"logo.png\" width=\"4000\">"_qs << QSize(-1, -1);
    }

    void htmlImageTakesItsRequestedSize()
    {
        QFETCH(QString, tag);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        QFile logo(dir.filePath(u"logo.png"_qs));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write(pngBytes(40, 30));
        logo.close();
        PreviewView view;
        view.resize(600, 400);
        view.setMarkdown(tag, dir.filePath(u"doc.md"_qs));
        view.finishBuild();
        // Local pictures are decoded on a worker; their stand-ins wait for them.
        QTRY_COMPARE(view.images()->pendingCount(), 0);
        QSize shown;
        QCOMPARE(imageCount(view, &shown), 1);
        if (size.isValid())
            QCOMPARE(shown, size);
        else
            QVERIFY2(shown.width() < 600 && shown.width() > 100, qPrintable(QString::number(shown.width())));
    }

    void bombIsRefusedBeforeDecoding()
    {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(PreviewImages::decode(pngBomb()).isNull());
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(PreviewImages::decode(pngBytes(3, 2)).size(), QSize(3, 2));
    }

    // A large picture given inline is decoded on a worker thread: a stand-in shows
    // until it is ready, then the picture at its own size, in each data: form.
    void largeInlinePictureIsDecodedAside_data()
    {
        QTest::addColumn<bool>("percentEncoded");
        QTest::newRow("base64") << false;
        QTest::newRow("percent-encoded") << true;
    }
    void largeInlinePictureIsDecodedAside()
    {
        QFETCH(bool, percentEncoded);
        const QString address = noiseAddress(percentEncoded);
        QVERIFY(address.size() > PreviewImages::kDecodeAsideChars);
        PreviewView view;
        view.resize(800, 600);
        view.setMarkdown(u"before\n\n![noise]("_qs + address + u")\n\nafter"_qs, std::nullopt);
        view.finishBuild();
        QCOMPARE(view.images()->pendingCount(), 1);
        QTRY_COMPARE(view.images()->pendingCount(), 0);
        QSize shown;
        QCOMPARE(imageCount(view, &shown), 1);
        QCOMPARE(shown, QSize(300, 200));
        QVERIFY(documentText(view).contains(u"after"_qs));
        // A rebuild finds it decoded already.
        view.setMarkdown(u"![noise]("_qs + address + u")"_qs, std::nullopt);
        view.finishBuild();
        QCOMPARE(view.images()->pendingCount(), 0);
        QCOMPARE(imageCount(view, &shown), 1);
        QCOMPARE(shown, QSize(300, 200));
    }

    // A local picture is decoded on a worker thread: a stand-in holds its place
    // until it arrives. A rebuild of the document finds it decoded and shows the
    // same picture at once; once the file changes on disk (its time or its size)
    // it is decoded again.
    void localPictureIsDecodedAsideAndKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"pic.png"_qs);
        QVERIFY(writeFile(path, pngBytes(300, 200)));
        const QString markdown = u"before\n\n![pic](pic.png) and ![again](pic.png)\n\nafter"_qs;
        PreviewView view;
        view.resize(800, 600);
        view.setMarkdown(markdown, dir.filePath(u"doc.md"_qs));
        view.finishBuild();
        QCOMPARE(view.images()->pendingCount(), 2);
        QList<QImage> held = heldImages(view);
        QCOMPARE(held.size(), 2);
        QVERIFY(held[0].isNull() && held[1].isNull());
        QTRY_COMPARE(view.images()->pendingCount(), 0);
        held = heldImages(view);
        QCOMPARE(held.size(), 2);
        QCOMPARE(held[0].size(), QSize(300, 200));
        const qint64 decoded = held[0].cacheKey();
        QCOMPARE(held[1].cacheKey(), decoded);
        QVERIFY(documentText(view).contains(u"after"_qs));

        // Edit, then view: the same picture, in place at once.
        view.setMarkdown(markdown + u" again"_qs, dir.filePath(u"doc.md"_qs));
        view.finishBuild();
        QCOMPARE(view.images()->pendingCount(), 0);
        held = heldImages(view);
        QCOMPARE(held.size(), 2);
        QCOMPARE(held[0].cacheKey(), decoded);
        QCOMPARE(held[1].cacheKey(), decoded);

        qint64 before = decoded;
        const auto rebuilt = [&](QSize size) {
            view.setMarkdown(markdown, dir.filePath(u"doc.md"_qs));
            view.finishBuild();
            QCOMPARE(view.images()->pendingCount(), 2);
            QTRY_COMPARE(view.images()->pendingCount(), 0);
            const QList<QImage> now = heldImages(view);
            QCOMPARE(now.size(), 2);
            QCOMPARE(now[0].size(), size);
            QVERIFY(now[0].cacheKey() != before);
            before = now[0].cacheKey();
        };
        // The same bytes, written later.
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                     QFileDevice::FileModificationTime));
        }
        rebuilt(QSize(300, 200));
        if (QTest::currentTestFailed())
            return;
        // Another size.
        QVERIFY(writeFile(path, pngBytes(120, 80)));
        rebuilt(QSize(120, 80));
    }

    void wideImagesShrinkToTheView()
    {
        PreviewView view;
        view.resize(300, 300);
        view.setMarkdown(u"![w](data:image/png;base64,"_qs +
                             QString::fromLatin1(pngBytes(2000, 100).toBase64()) + u")"_qs,
                         std::nullopt);
        QSize size;
        QCOMPARE(imageCount(view, &size), 1);
        QVERIFY(size.width() < 300);
        QCOMPARE(size.height(), qRound(100.0 * size.width() / 2000));
    }

    void failedWebImageShowsPlaceholder()
    {
        PreviewView view;
        // Nothing listens on port 1: the request fails at once.
        view.setMarkdown(u"before ![web](http://127.0.0.1:1/x.png) after"_qs, std::nullopt);
        QSignalSpy changed(view.images(), &PreviewImages::imagesChanged);
        QVERIFY(changed.wait(5000));
        QVERIFY(documentText(view).contains(u"image not found"_qs));
        QVERIFY(documentText(view).contains(u"before"_qs));
        QVERIFY(documentText(view).endsWith(u"after"_qs));
    }

    // A click on a summary folds its "details": what follows the summary leaves the
    // layout and what comes after the block moves up; a second click brings it back.
    void summaryClickFoldsAndOpensDetails_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("paragraphs and a list")
            << u"before\n\n<details><summary>Title</summary>\n\nHidden **part**\n\n- item one\n- item two\n\n"
               "</details>\n\nafter"_qs;
        QTest::newRow("summary written last")
            << u"before\n\n<details>\n\nHidden part\n\n```\nitem one\n```\n\n<summary>Title</summary>\n\n"
               "</details>\n\nafter"_qs;
        QTest::newRow("in a quote")
            << u"before\n\n> <details><summary>Title</summary>\n>\n> Hidden part\n>\n> item one\n>\n"
               "> </details>\n\nafter"_qs;
        QTest::newRow("a table")
            << u"before\n\n<details><summary>Title</summary>\n\n| Hidden part | b |\n|---|---|\n"
               "| item one | 2 |\n\n</details>\n\nafter"_qs;
        QTest::newRow("one HTML block") << u"before\n\n<details><summary>Title</summary><p>Hidden part</p>"
                                           "<ul><li>item one</li></ul></details>\n\nafter"_qs;
    }

    void summaryClickFoldsAndOpensDetails()
    {
        QFETCH(QString, markdown);
        PreviewView view;
        view.resize(500, 500);
        view.show();
        view.setMarkdown(markdown, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.foldCount(), 1);
        QVERIFY(!view.isFolded(0));
        const QTextBlock hidden = blockWithText(view, u"Hidden part"_qs);
        const QTextBlock item = blockWithText(view, u"item one"_qs);
        const QTextBlock summary = blockWithText(view, u"Title"_qs);
        QVERIFY(hidden.isValid() && item.isValid());
        // The summary comes first, whatever the source's order.
        QVERIFY(summary.blockNumber() < hidden.blockNumber());
        // A point on the first letter of the part to fold.
        const QPointF hiddenPlace = view.rangeRects(hidden, 0, 1).value(0).center();
        const qreal afterTop = view.blockRect(blockWithText(view, u"after"_qs)).top();
        QCOMPARE(textAt(view, hiddenPlace), hidden.text());

        clickText(view, u"Title"_qs);
        QVERIFY(view.isFolded(0));
        QVERIFY(!hidden.isVisible());
        QVERIFY(!item.isVisible());
        QVERIFY(blockWithText(view, u"Title"_qs).isVisible());
        QVERIFY(blockWithText(view, u"before"_qs).isVisible());
        QVERIFY(blockWithText(view, u"after"_qs).isVisible());
        const qreal foldedAfterTop = view.blockRect(blockWithText(view, u"after"_qs)).top();
        QVERIFY2(foldedAfterTop < afterTop - 20, qPrintable(u"%1 %2"_qs.arg(foldedAfterTop).arg(afterTop)));
        // Nothing of the folded part takes room, a table's padding and rules neither.
        const QList<QRectF> summaryLine = view.rangeRects(summary, 0, 1);
        QVERIFY(!summaryLine.isEmpty());
        const qreal afterLine = view.rangeRects(blockWithText(view, u"after"_qs), 0, 1).value(0).top();
        QVERIFY2(afterLine - summaryLine.first().bottom() <= 2 * PreviewStyle::kBodySize,
                 qPrintable(QString::number(afterLine - summaryLine.first().bottom())));
        // Nothing of the folded part is where it was, nor anywhere above the text after it.
        QVERIFY(textAt(view, hiddenPlace) != hidden.text());
        for (qreal y = 0; y < foldedAfterTop; y += 2) {
            const QString line = textAt(view, QPointF(hiddenPlace.x(), y));
            QVERIFY2(!line.contains(u"Hidden"_qs) && !line.contains(u"item one"_qs), qPrintable(line));
        }
        // The source text is untouched by folding: the document still holds it.
        QVERIFY(documentText(view).contains(u"Hidden part"_qs));
        // What is copied is what is shown.
        view.selectAll();
        const QString copied = view.selectionText().value_or(QString());
        QVERIFY2(copied.startsWith(u"before\nTitle"_qs) && copied.endsWith(u"after"_qs), qPrintable(copied));
        QVERIFY2(!copied.contains(u"Hidden"_qs) && !copied.contains(u"item one"_qs), qPrintable(copied));
        QTextCursor none = view.textCursor();
        none.clearSelection();
        view.setTextCursor(none);

        clickText(view, u"Title"_qs);
        QVERIFY(!view.isFolded(0));
        QVERIFY(hidden.isVisible());
        QVERIFY(item.isVisible());
        QCOMPARE(view.blockRect(blockWithText(view, u"after"_qs)).top(), afterTop);
        view.selectAll();
        QVERIFY(view.selectionText().value_or(QString()).contains(u"Hidden part"_qs));
        QCOMPARE(textAt(view, hiddenPlace), hidden.text());
    }

    // Folds nest: opening the outer block keeps an inner one folded. The marker
    // points at the summary while folded and down while open. A rebuild of the same
    // file keeps what was folded; another file starts open.
    void nestedFoldsAndRebuilds()
    {
        const QString markdown =
            u"<details><summary>Outer</summary>\n\nouter text\n\n<details><summary>Inner</summary>\n\n"
            "inner text\n\n</details>\n\nouter end\n\n</details>\n\nlast"_qs;
        PreviewView view;
        view.resize(500, 500);
        view.show();
        view.setMarkdown(markdown, u"/tmp/a.md"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.foldCount(), 2);
        const QImage open = view.viewport()->grab().toImage();

        clickText(view, u"Inner"_qs);
        QVERIFY(view.isFolded(1));
        QVERIFY(!blockWithText(view, u"inner text"_qs).isVisible());
        QVERIFY(blockWithText(view, u"outer end"_qs).isVisible());
        // The marker beside "Inner" changed; the one beside "Outer" did not.
        const QImage innerFolded = view.viewport()->grab().toImage();
        const auto markerArea = [&view](const QString &text) {
            const QRectF rect = view.blockRect(blockWithText(view, text));
            return QRect(int(rect.left()), int(rect.top()), int(PreviewDocumentBuilder::kFoldMarkerWidth) + 2,
                         int(rect.height()));
        };
        QVERIFY(open.copy(markerArea(u"Inner"_qs)) != innerFolded.copy(markerArea(u"Inner"_qs)));
        QCOMPARE(open.copy(markerArea(u"Outer"_qs)), innerFolded.copy(markerArea(u"Outer"_qs)));

        clickText(view, u"Outer"_qs);
        QVERIFY(view.isFolded(0));
        for (const QString &text : {u"outer text"_qs, u"Inner"_qs, u"inner text"_qs, u"outer end"_qs})
            QVERIFY2(!blockWithText(view, text).isVisible(), qPrintable(text));
        QVERIFY(blockWithText(view, u"last"_qs).isVisible());
        clickText(view, u"Outer"_qs);
        QVERIFY(blockWithText(view, u"outer text"_qs).isVisible());
        QVERIFY(blockWithText(view, u"outer end"_qs).isVisible());
        QVERIFY(!blockWithText(view, u"inner text"_qs).isVisible());

        view.setMarkdown(markdown + u" changed"_qs, u"/tmp/a.md"_qs);
        QVERIFY(view.isFolded(1));
        QVERIFY(!blockWithText(view, u"inner text"_qs).isVisible());
        view.setMarkdown(markdown, u"/tmp/b.md"_qs);
        QVERIFY(!view.isFolded(1));
        QVERIFY(blockWithText(view, u"inner text"_qs).isVisible());

        // A link in a summary is followed, and does not fold.
        view.setMarkdown(
            u"<details><summary>See <a href=\"x.md\">the link</a></summary>\n\nbody\n\n</details>"_qs,
            std::nullopt);
        QSignalSpy links(&view, &PreviewView::linkActivated);
        clickText(view, u"the link"_qs);
        QCOMPARE(links.size(), 1);
        QVERIFY(!view.isFolded(0));
        QVERIFY(blockWithText(view, u"body"_qs).isVisible());
    }

    // An image that cannot be shown is a left-aligned row of its own: the icon and
    // its text, 4 px below the text before it and 4 px above the text after it,
    // leaving no empty line when nothing follows.
    void placeholderSitsOnItsOwnRow_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Space between the row and what follows: 4, and the paragraph's own 8
        // when the placeholder ends it.
        QTest::addColumn<qreal>("below");
        QTest::newRow("middle") << u"Before it ![gone](missing.png) after it."_qs << u"Before it"_qs
                                << u"after it."_qs << qreal(4.0);
        QTest::newRow("first") << u"![gone](missing.png) after it."_qs << QString() << u"after it."_qs
                               << qreal(4.0);
        QTest::newRow("last") << u"Before it ![gone](missing.png)\n\nNext paragraph."_qs << u"Before it"_qs
                              << u"Next paragraph."_qs << qreal(12.0);
        QTest::newRow("alone") << u"![gone](missing.png)"_qs << QString() << QString() << qreal(4.0);
        QTest::newRow("list item") << u"- Before it ![gone](missing.png) *after* it."_qs << u"Before it"_qs
                                   << u"after it."_qs << qreal(4.0);
        QTest::newRow("centred html")
            << u"<p align=\"center\">Before it <img src=\"missing.png\"> after it.</p>"_qs << u"Before it"_qs
            << u"after it."_qs << qreal(4.0);
        QTest::newRow("table cell") << u"| a |\n|---|\n| Before it ![gone](missing.png) after it. |"_qs
                                    << u"Before it"_qs << u"after it."_qs << qreal(4.0);
    }

    void placeholderSitsOnItsOwnRow()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(qreal, below);
        QTemporaryDir dir;
        PreviewView view;
        view.resize(500, 400);
        view.setMarkdown(markdown, dir.filePath(u"doc.md"_qs));
        view.finishBuild();
        const QTextBlock row = blockWithText(view, u"image not found"_qs);
        QVERIFY(row.isValid());
        QCOMPARE(row.text(), QString(QChar::ObjectReplacementCharacter) + u" image not found"_qs);
        QCOMPARE(row.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        const auto lines = [&view](const QTextBlock &block) {
            const QList<QRectF> rects = view.rangeRects(block, 0, block.length() - 1);
            return rects.isEmpty() ? QRectF() : rects.first().united(rects.last());
        };
        const QRectF rowRect = lines(row);
        if (!before.isEmpty()) {
            QCOMPARE(row.previous().text().trimmed(), before);
            QCOMPARE(rowRect.top() - lines(row.previous()).bottom(), 4.0);
        }
        if (!after.isEmpty()) {
            QCOMPARE(row.next().text(), after);
            QCOMPARE(lines(row.next()).top() - rowRect.bottom(), below);
        } else {
            QVERIFY(!row.next().isValid());
        }
        // No line is left empty: every block holds text, but the ones Qt keeps around a table.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (!block.text().isEmpty() ||
                (block.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight))
                continue;
            QVERIFY2(false, qPrintable(u"empty block %1"_qs.arg(block.blockNumber())));
        }
    }

    // A web image that fails after the build leaves its paragraph the same way.
    void failedWebImagePlaceholderTakesItsOwnRow()
    {
        PreviewView view;
        view.setMarkdown(u"before ![web](http://127.0.0.1:1/x.png) after\n\n```\ncode\n```\n\n> a quote"_qs,
                         std::nullopt);
        QSignalSpy changed(view.images(), &PreviewImages::imagesChanged);
        QVERIFY(changed.wait(5000));
        const QTextBlock row = blockWithText(view, u"image not found"_qs);
        QCOMPARE(row.text(), QString(QChar::ObjectReplacementCharacter) + u" image not found"_qs);
        QCOMPARE(row.previous().text(), u"before "_qs);
        QCOMPARE(row.next().text(), u"after"_qs);
        QCOMPARE(row.blockFormat().topMargin(), PreviewImages::kPlaceholderSpace);
        QCOMPARE(row.blockFormat().bottomMargin(), PreviewImages::kPlaceholderSpace);
        // The rows came after the document was built: the boxes below moved with them.
        QStringList boxed;
        for (const auto &box : view.shownBoxes())
            boxed << view.document()->findBlockByNumber(box.firstBlock).text() + u'|' +
                         view.document()->findBlockByNumber(box.lastBlock).text();
        QCOMPARE(boxed, QStringList({u"code|code"_qs, u"a quote|a quote"_qs}));
    }

    // A picture decoded while the view was narrow is decoded again at the wider
    // width once the width rests (one decode for several steps), never above the
    // picture's own width.
    void widerViewDecodesPicturesAgain_data()
    {
        QTest::addColumn<bool>("dataUri");
        QTest::newRow("files") << false;
        QTest::newRow("data URIs") << true;
    }

    void widerViewDecodesPicturesAgain()
    {
        QFETCH(bool, dataUri);
        QTemporaryDir dir;
        const QByteArray big = pngBytes(3000, 1500);
        const QByteArray small = pngBytes(500, 100);
        QVERIFY(writeFile(dir.filePath(u"big.png"_qs), big));
        QVERIFY(writeFile(dir.filePath(u"small.png"_qs), small));
        const auto source = [dataUri](const QString &name, const QByteArray &bytes) {
            return dataUri ? u"data:image/png;base64,"_qs + QString::fromLatin1(bytes.toBase64()) : name;
        };
        PreviewView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setMarkdown(
            u"![big](%1)\n\n![small](%2)"_qs.arg(source(u"big.png"_qs, big), source(u"small.png"_qs, small)),
            dir.filePath(u"doc.md"_qs));
        view.finishBuild();
        // Local pictures are decoded on a worker; their stand-ins wait for them.
        QTRY_COMPARE(view.images()->pendingCount(), 0);
        QList<QImage> held = heldImages(view);
        QCOMPARE(held.size(), 2);
        QVERIFY2(held[0].width() <= 400, qPrintable(QString::number(held[0].width())));
        QVERIFY(held[1].width() <= 400);
        QCOMPARE(PreviewImages::naturalSize(held[0]), QSize(3000, 1500));

        QSignalSpy changed(view.images(), &PreviewImages::imagesChanged);
        for (int width : {600, 800, 1000, 1300}) {
            view.resize(width, 300);
            QCoreApplication::processEvents();
        }
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.size(), 1);
        held = heldImages(view);
        QVERIFY2(held[0].width() > 1100 && held[0].width() <= 1300,
                 qPrintable(QString::number(held[0].width())));
        QCOMPARE(PreviewImages::naturalSize(held[0]), QSize(3000, 1500));
        QCOMPARE(held[1].size(), QSize(500, 100));
        // Shown as before: at the view's width, in proportion.
        QSize shown;
        imageCount(view, &shown);
        QCOMPARE(shown, QSize(500, 100));

        // A rebuild at the wide width decodes at that width at once.
        view.setMarkdown(u"![big](%1)"_qs.arg(source(u"big.png"_qs, big)), dir.filePath(u"doc.md"_qs));
        view.finishBuild();
        QVERIFY(heldImages(view).value(0).width() > 1100);
    }

    // Together the pictures of a document stay within the memory budget: past it
    // they are held at a lower resolution, still shown, and only a picture that
    // cannot be read shows the placeholder.
    void picturesStayWithinTheMemoryBudget()
    {
        QTemporaryDir dir;
        QString markdown;
        for (int i = 0; i < 10; ++i) {
            QVERIFY(writeFile(dir.filePath(u"p%1.png"_qs.arg(i)), pngBytes(2000, 1500)));
            markdown += u"![picture %1](p%1.png)\n\n"_qs.arg(i);
        }
        QVERIFY(writeFile(dir.filePath(u"broken.png"_qs), QByteArray("\x89PNG not really", 16)));
        markdown += u"![broken](broken.png)\n"_qs;
        PreviewView view;
        view.resize(1000, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // One picture at the shown width takes about 2.8 MB.
        const qint64 budget = 6 * 1024 * 1024;
        view.images()->setMemoryBudget(budget);
        view.setMarkdown(markdown, dir.filePath(u"doc.md"_qs));
        view.finishBuild();
        // Local pictures are decoded on a worker; their stand-ins wait for them.
        QTRY_COMPARE(view.images()->pendingCount(), 0);
        QList<QImage> held = heldImages(view);
        QCOMPARE(held.size(), 10);
        QCOMPARE(documentText(view).count(u"image not found"_qs), 1);
        const auto total = [](const QList<QImage> &images) {
            qint64 bytes = 0;
            for (const QImage &image : images)
                bytes += image.sizeInBytes();
            return bytes;
        };
        QVERIFY2(total(held) <= budget, qPrintable(QString::number(total(held))));
        QCOMPARE(view.images()->heldBytes(), total(held));
        QVERIFY(held[0].width() > 900);
        QVERIFY(held[9].width() < held[0].width());
        for (const QImage &image : held) {
            QCOMPARE(PreviewImages::naturalSize(image), QSize(2000, 1500));
        }

        // A larger budget and a wider view: every picture gets sharper, within it.
        const qint64 larger = 64 * 1024 * 1024;
        view.images()->setMemoryBudget(larger);
        QSignalSpy changed(view.images(), &PreviewImages::imagesChanged);
        view.resize(1600, 400);
        QVERIFY(changed.wait(5000));
        const QList<QImage> wider = heldImages(view);
        QVERIFY2(total(wider) <= larger, qPrintable(QString::number(total(wider))));
        for (int i = 0; i < 10; ++i)
            QVERIFY2(wider[i].width() > held[i].width(), qPrintable(QString::number(i)));
    }

    void selectionIsReadableText()
    {
        PreviewView view;
        view.setMarkdown(u"one\ntwo\n\n**three**"_qs, std::nullopt);
        QSignalSpy spy(&view, &PreviewView::selectionTextChanged);
        view.selectAll();
        QVERIFY(!spy.isEmpty());
        QCOMPARE(view.selectionText().value(), u"one\ntwo\nthree"_qs);
        QTextCursor cursor = view.textCursor();
        cursor.clearSelection();
        view.setTextCursor(cursor);
        QVERIFY(!view.selectionText());
    }

    // A screen reader meets a read-only document whose text it can read and select.
    void screenReadersSeeAReadOnlyDocument()
    {
        PreviewView view;
        view.resize(400, 300);
        view.show();
        view.setMarkdown(u"# Title\n\nSome *words* here."_qs, std::nullopt);
        QTRY_VERIFY(view.document()->toPlainText().contains(u"Some words here."_qs));
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(a11y);
        QCOMPARE(a11y->role(), QAccessible::Document);
        QCOMPARE(a11y->text(QAccessible::Name), u"Rendered document"_qs);
        QVERIFY(a11y->state().readOnly);
        QVERIFY(!a11y->state().editable);
        QAccessibleTextInterface *text = a11y->textInterface();
        QVERIFY(text);
        const QString all = text->text(0, text->characterCount());
        QCOMPARE(all, u"Title\nSome words here."_qs);
        const int at = int(all.indexOf(u"words"_qs));
        text->setSelection(0, at, at + 5);
        QCOMPARE(view.selectionText().value(), u"words"_qs);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(at, at + 5));
    }

    void wrappedRangeGivesOneRectPerLine()
    {
        PreviewView view;
        view.resize(240, 400);
        view.show();
        QString words;
        for (int i = 0; i < 20; ++i)
            words += u"word "_qs;
        view.setMarkdown(words, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QTextBlock block = view.document()->firstBlock();
        QVERIFY(block.layout()->lineCount() > 2);
        const QTextLine first = block.layout()->lineAt(0);
        const int split = first.textStart() + first.textLength();
        const auto rects = view.rangeRects(block, split - 3, split + 3);
        QCOMPARE(rects.size(), 2);
        QVERIFY(rects[1].top() > rects[0].top());
        QCOMPARE(view.rangeRects(block, 0, 4).size(), 1);
    }

    void linkTapReportsTheRawTarget()
    {
        PreviewView view;
        view.resize(400, 200);
        view.show();
        view.setMarkdown(u"[a link](other%20file.md#Part)"_qs, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy spy(&view, &PreviewView::linkActivated);
        const QTextBlock block = view.document()->firstBlock();
        const QRectF rect = view.rangeRects(block, 1, 2).value(0);
        const QPoint point = rect.center().toPoint() - QPoint(0, view.verticalScrollBar()->value());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toString(), u"other%20file.md#Part"_qs);
    }

    // The boxes behind code and quotes are painted by the view, under the text.
    void paintsBoxesInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void paintsBoxesInBothThemes()
    {
        QFETCH(bool, dark);
        const ColorScheme scheme = dark ? ColorScheme::darkScheme() : ColorScheme::light();
        PreviewView view;
        view.setPalette(scheme.palette());
        const PreviewStyle style = PreviewStyle::fromScheme(scheme);
        view.setPreviewStyle(style);
        view.resize(700, 1100);
        view.show();
        view.setMarkdown(
            u"# Heading one\n\nA paragraph with **bold**, *italic*, ~~gone~~, `code` and a [link](#x).\n"
            "Second line of the same paragraph.\n\n## Lists\n\n- one\n- two\n  - nested\n- [x] done\n- [ ] "
            "todo\n\n"
            "3. three\n4. four\n\n```\nint main() {\n    return 0;\n}\n```\n\n> A quote\n> over two lines\n\n"
            "| Left | Centre | Right |\n|:-----|:------:|------:|\n| a | b | c |\n| longer cell | x | y "
            "|\n\n---\n\n"
            "Footnote here[^1].\n\n![missing](nothere.png)\n\n[^1]: The note.\n"_qs,
            std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage shot = view.grab().toImage();
        const QString dir = QString::fromLocal8Bit(qgetenv("QUILLORY_PREVIEW_SHOT"));
        if (!dir.isEmpty())
            shot.save(dir + (dark ? u"/preview-dark.png"_qs : u"/preview-light.png"_qs));
        // Find the code block's text and look just left of it, inside the padding.
        QTextBlock code;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.text().startsWith(u"int main"_qs))
                code = block;
        }
        QVERIFY(code.isValid());
        const QRectF rect = view.blockRect(code);
        const QTextLine line = code.layout()->lineAt(0);
        const QPoint inside = view.viewport()->mapTo(
            &view, QPoint(int(rect.left() + line.x()) - 6, int(rect.top() + line.y()) + 4));
        const QColor painted = shot.pixelColor(inside * shot.devicePixelRatio());
        QCOMPARE(painted.rgb(), style.codeBackground.rgb());

        // List markers are painted in the indent, level with the item's first line.
        QTextBlock item;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() == u"one")
                item = block;
        }
        QVERIFY(item.isValid());
        const QRectF itemRect = view.blockRect(item);
        const QTextLine itemLine = item.layout()->lineAt(0);
        const QPoint bullet =
            view.viewport()->mapTo(&view, QPoint(int(itemRect.left() + itemLine.x()) - 11,
                                                 int(itemRect.top() + itemLine.y() + itemLine.height() / 2)));
        const QColor mark = shot.pixelColor(bullet * shot.devicePixelRatio());
        QVERIFY2(std::abs(mark.lightness() - style.text.lightness()) < 60,
                 qPrintable(mark.name() + u" vs "_qs + style.text.name()));
    }

    // A README written for GitHub: the centred HTML logo is an image in a centred
    // row, "<br>" breaks the line, no tag reaches the text, code shows in several
    // colours with its words in order, and an alert has its coloured bar.
    void githubReadmeInBothThemes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void githubReadmeInBothThemes()
    {
        QFETCH(bool, dark);
        QTemporaryDir dir;
        QFile logo(dir.filePath(u"logo.png"_qs));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write(pngBytes(40, 30));
        logo.close();
        const ColorScheme scheme = dark ? ColorScheme::darkScheme() : ColorScheme::light();
        PreviewView view;
        view.setPalette(scheme.palette());
        view.setPreviewStyle(PreviewStyle::fromScheme(scheme));
        view.resize(600, 700);
        view.show();
        view.setMarkdown(u"<p align=\"center\">\n  <img src=\"logo.png\" alt=\"Logo\">\n</p>\n\n"
                         "first<br>second\n\n"
                         "```python\nimport os\nprint(\"hi\")  # say\n```\n\n"
                         "> [!NOTE]\n> Read me\n"_qs,
                         dir.filePath(u"README.md"_qs));
        view.finishBuild();
        // Local pictures are decoded on a worker; their stand-ins wait for them.
        QTRY_COMPARE(view.images()->pendingCount(), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(imageCount(view), 2); // the logo and the alert's icon

        view.selectAll();
        const QString copied = view.selectionText().value_or(QString());
        for (const char *tag : {"<p", "<img", "</p>", "<br"})
            QVERIFY2(!copied.contains(QLatin1String(tag)), qPrintable(copied));
        QVERIFY2(copied.contains(u"first\nsecond"_qs), qPrintable(copied));
        QVERIFY2(copied.contains(u"import os\nprint(\"hi\")  # say"_qs), qPrintable(copied));
        QVERIFY2(copied.contains(u"Note"_qs) && copied.contains(u"Read me"_qs) &&
                     !copied.contains(u"[!NOTE]"_qs),
                 qPrintable(copied));

        QTextBlock image, code, alert;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.text().contains(QChar::ObjectReplacementCharacter) && !image.isValid())
                image = block;
            if (block.text().startsWith(u"import os"_qs))
                code = block;
            if (block.text() == u"Read me"_qs)
                alert = block;
        }
        QVERIFY(image.isValid() && code.isValid() && alert.isValid());
        // The logo sits in the middle of its row.
        QVERIFY(image.blockFormat().alignment() & Qt::AlignHCenter);
        QVERIFY(image.begin().fragment().charFormat().toImageFormat().name().endsWith(u"logo.png"_qs));
        const QTextLine imageLine = image.layout()->lineAt(0);
        const qreal imageX = imageLine.cursorToX(image.text().indexOf(QChar::ObjectReplacementCharacter));
        const qreal width = view.document()->textWidth();
        QVERIFY2(imageX > width / 2 - 60 && imageX < width / 2, qPrintable(QString::number(imageX)));

        QSet<QRgb> colors;
        for (auto it = code.begin(); !it.atEnd(); ++it)
            colors.insert(it.fragment().charFormat().foreground().color().rgb());
        QVERIFY2(colors.size() > 1, "the code block shows more than one colour");
        const QColor keyword = MarkupPalette::codeColor(u"hl-keyword"_qs, dark);
        QVERIFY(colors.contains(keyword.rgb()));

        // The alert's bar, in its colour, down the left edge of its box.
        const QImage shot = view.grab().toImage();
        const QRectF rect = view.blockRect(alert);
        const QTextLine line = alert.layout()->lineAt(0);
        const QPoint onBar = view.viewport()->mapTo(
            &view, QPoint(int(rect.left() + line.x() - PreviewDocumentBuilder::kQuotePadding -
                              PreviewDocumentBuilder::kAlertBar / 2),
                          int(rect.top() + line.y() + line.height() / 2)));
        const QColor bar = shot.pixelColor(onBar * shot.devicePixelRatio());
        QCOMPARE(bar.rgb(), MarkupPalette::alertColor(u"note"_qs, dark).rgb());
    }

    void largeDocumentBuildsInSlices()
    {
        QString markdown;
        // About 1 MB: more than the first slice can build.
        for (int i = 0; i < 20000; ++i)
            markdown += QStringLiteral("## Part %1\n\nSome *text* for part %1.\n\n- a\n- b\n\n").arg(i);
        PreviewView view;
        view.resize(600, 400);
        view.show();
        QSignalSpy finished(&view, &PreviewView::buildFinished);
        view.setMarkdown(markdown, std::nullopt);
        // The first part shows at once; the reader may select and scroll in it
        // meanwhile.
        QVERIFY(view.isBuilding());
        QVERIFY(!documentText(view).contains(u"Part 19999"_qs));
        QVERIFY(documentText(view).contains(u"Part 1"_qs));
        QTextCursor selection(view.document());
        selection.setPosition(3);
        selection.setPosition(40, QTextCursor::KeepAnchor);
        view.setTextCursor(selection);
        const std::optional<QString> selected = view.selectionText();
        QVERIFY(selected && selected->contains(u"Some text"_qs));
        QSignalSpy selectionChanges(&view, &PreviewView::selectionTextChanged);
        view.verticalScrollBar()->setValue(300);
        QVERIFY(finished.wait(30000));
        QVERIFY(!view.isBuilding());
        QCOMPARE(view.verticalScrollBar()->value(), 300);
        QCOMPARE(view.selectionText(), selected);
        QVERIFY(selectionChanges.isEmpty() ||
                selectionChanges.last().at(0).value<std::optional<QString>>() == selected);

        // The whole document, as one uninterrupted build makes it.
        QTextDocument whole;
        PreviewDocumentBuilder builder(&whole, view.previewStyle());
        builder.start(MarkdownParser::parse(markdown));
        builder.buildAll();
        QCOMPARE(testdump::dumpDocument(view.document()), testdump::dumpDocument(&whole));
    }

    void newMarkdownWhileBuildingReplacesTheBuild()
    {
        QString markdown;
        for (int i = 0; i < 20000; ++i)
            markdown +=
                QStringLiteral("Paragraph %1 with **strong** text.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n")
                    .arg(i);
        PreviewView view;
        view.resize(600, 400);
        view.show();
        view.setMarkdown(markdown, std::nullopt);
        QVERIFY(view.isBuilding());
        QTest::qWait(20);
        view.setMarkdown(u"# Short\n\n- only this"_qs, std::nullopt);
        QVERIFY(!view.isBuilding());
        QTest::qWait(50);
        QCOMPARE(documentText(view), u"Short\nonly this"_qs);
    }
};

QTEST_MAIN(TestPreviewView)
#include "tst_previewview.moc"
