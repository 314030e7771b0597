// SPDX-License-Identifier: MIT
#include "app/markuppalette.h"
#include "documentdump.h"
#include "markdown/markdownparser.h"
#include "preview/previewimages.h"
#include "preview/previewview.h"

#include <QAccessible>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMouseEvent>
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

} // namespace

class TestPreviewView : public QObject
{
    Q_OBJECT
private slots:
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
        QCOMPARE(imageCount(view), images);
        if (!text.isEmpty())
            QVERIFY2(documentText(view).contains(text), qPrintable(documentText(view)));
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
        // Noise does not compress: the address is far longer than what is decoded at once.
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
        QVERIFY(noise.save(&buffer, "PNG"));
        const QString address = percentEncoded
                                    ? u"data:image/png,"_qs + QString::fromLatin1(png.toPercentEncoding())
                                    : u"data:image/png;base64,"_qs + QString::fromLatin1(png.toBase64());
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
        const ColorScheme scheme = dark ? ColorScheme::dark_() : ColorScheme::light();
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
        const ColorScheme scheme = dark ? ColorScheme::dark_() : ColorScheme::light();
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
