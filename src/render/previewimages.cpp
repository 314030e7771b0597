// SPDX-License-Identifier: MIT
#include "render/previewimages.h"

#include "render/previewdocumentbuilder.h"
#include "render/previewlinks.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

const QString kPendingPrefix = QStringLiteral("quillory-pending:");
const QString kIconName = QStringLiteral("quillory-broken-image");
const QString kNaturalSizeKey = QStringLiteral("quillory-natural-size");

} // namespace

std::optional<QByteArray> decodeDataUri(const QString &uri)
{
    if (!uri.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = uri.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString header = uri.mid(5, comma - 5);
    const QByteArray payload = uri.mid(comma + 1).toUtf8();
    QByteArray bytes;
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        auto result = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(payload),
                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return std::nullopt;
        bytes = *result;
    } else {
        bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

ImageSource resolveImageSource(const QString &source, const std::optional<QString> &documentFile)
{
    ImageSource result;
    const QString address = source.section(QLatin1Char('#'), 0, 0);
    if (address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        result.kind = ImageSource::Kind::Data;
        result.data = decodeDataUri(address).value_or(QByteArray());
        if (result.data.isEmpty())
            result.kind = ImageSource::Kind::Unavailable;
        return result;
    }
    const QUrl url = PreviewLinks::parseAddress(address);
    if (!url.isValid())
        return result;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        result.kind = ImageSource::Kind::Network;
        result.url = url;
        return result;
    }
    QUrl fileUrl;
    if (scheme.isEmpty()) {
        if (!documentFile)
            return result;
        fileUrl = QUrl::fromLocalFile(*documentFile).resolved(url);
    } else if (scheme == u"file") {
        fileUrl = url;
    } else {
        return result;
    }
    result.kind = ImageSource::Kind::File;
    result.path = fileUrl.toLocalFile();
    return result;
}

PreviewImages::PreviewImages(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_widerTimer.setSingleShot(true);
    m_widerTimer.setInterval(kRedecodeDelayMs);
    connect(&m_widerTimer, &QTimer::timeout, this, &PreviewImages::decodeWider);
}

PreviewImages::~PreviewImages()
{
    for (QNetworkReply *reply : std::as_const(m_inFlight)) {
        reply->disconnect(this);
        reply->abort();
    }
}

void PreviewImages::resetPending()
{
    m_pending.clear();
    m_arrived.clear();
    m_placed.clear();
    m_held.clear();
    m_reserved.clear();
    m_heldTotal = 0;
    ++m_generation;
    // Pictures kept from earlier documents count too: past the budget they go (the
    // ones that failed stay known).
    qint64 cached = 0;
    for (const QImage &image : std::as_const(m_cache))
        cached += image.sizeInBytes();
    if (cached > m_budget) {
        m_cache.removeIf([](const auto &entry) { return !entry.value().isNull(); });
        m_encoded.clear();
    }
}

void PreviewImages::setMaxWidth(qreal width)
{
    if (qFuzzyCompare(width, m_maxWidth))
        return;
    // Wider: pictures held at the old width are decoded again once the width rests.
    if (width > m_maxWidth && !m_placed.empty())
        m_widerTimer.start();
    m_maxWidth = width;
    for (const Placed &placed : m_placed) {
        QTextCursor cursor = placed.cursor;
        cursor.setPosition(cursor.position() + 1, QTextCursor::KeepAnchor);
        QTextImageFormat format = cursor.charFormat().toImageFormat();
        if (!format.isValid())
            continue;
        const QSizeF size = fitted(placed.natural);
        if (qFuzzyCompare(format.width(), size.width()))
            continue;
        format.setWidth(size.width());
        format.setHeight(size.height());
        cursor.setCharFormat(format);
    }
}

QSizeF PreviewImages::fitted(QSizeF natural) const
{
    if (m_maxWidth > 0 && natural.width() > m_maxWidth)
        return QSizeF(m_maxWidth, natural.height() * m_maxWidth / natural.width());
    return natural;
}

int PreviewImages::heldWidth(QSize natural, int maxWidthPx, qint64 maxBytes)
{
    int width = natural.width();
    if (maxWidthPx > 0)
        width = std::min(width, maxWidthPx);
    if (maxBytes > 0 && natural.width() > 0 && natural.height() > 0) {
        // Four bytes a pixel, the height following the width.
        const double fits = std::sqrt(double(maxBytes) / 4.0 * natural.width() / natural.height());
        width = std::min(width, int(std::floor(fits)));
    }
    return std::max(1, width);
}

QImage PreviewImages::decode(const QByteArray &bytes, int maxWidthPx, qint64 maxBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Refuse before decoding: the declared size is what the decoder would allocate.
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels)
        return {};
    // Qt's own limit on one decoded picture is lower than ours; ours holds.
    QImageReader::setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    // A picture is kept at the resolution it is shown at: a photo 6000 pixels
    // across shown 900 wide costs 3 MB, not 140.
    const int width = heldWidth(size, maxWidthPx, maxBytes);
    if (width < size.width())
        reader.setScaledSize(
            QSize(width, std::max(1, int(std::lround(double(size.height()) * width / size.width())))));
    QImage image;
    if (!reader.read(&image))
        return {};
    // Deep colour (16 bits a channel) would take twice what was allowed.
    if (image.depth() > 32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    // It still stands for the whole picture: its logical size is the natural one,
    // held in fewer, denser pixels.
    const int held = std::max(image.width(), image.height());
    const int natural = std::max(size.width(), size.height());
    if (held > 0 && held < natural) {
        image.setDevicePixelRatio(double(held) / natural);
        // The ratio rounds the other side; the exact size goes along.
        image.setText(kNaturalSizeKey, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
    return image;
}

QSize PreviewImages::naturalSize(const QImage &image)
{
    const QStringList sides = image.text(kNaturalSizeKey).split(QLatin1Char('x'));
    if (sides.size() == 2) {
        const QSize size(sides[0].toInt(), sides[1].toInt());
        if (!size.isEmpty())
            return size;
    }
    return image.deviceIndependentSize().toSize();
}

QImage PreviewImages::readFile(const QString &path, int maxWidthPx, qint64 maxBytes)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxDownloadBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll(), maxWidthPx, maxBytes);
}

qint64 PreviewImages::allowance(const QString &key) const
{
    // At most half of what is left, so the pictures further down still get their
    // share and together stay under the budget.
    const qint64 left = m_budget - (m_heldTotal - m_held.value(key));
    return std::max(kMinImageBytes, left / 2);
}

void PreviewImages::hold(const QString &key, const QImage &image)
{
    hold(key, qint64(image.sizeInBytes()));
}

void PreviewImages::hold(const QString &key, qint64 bytes)
{
    m_heldTotal += bytes - m_held.value(key);
    m_held.insert(key, bytes);
}

bool PreviewImages::couldBeWider(const QImage &held, const QString &key) const
{
    if (held.isNull())
        return false;
    const QSize natural = naturalSize(held);
    return heldWidth(natural, decodeWidth(), allowance(key)) > held.width();
}

void PreviewImages::decodeWider()
{
    if (!m_document)
        return;
    bool changed = false;
    QHash<QString, bool> seen;
    for (const Placed &placed : m_placed) {
        if (seen.contains(placed.key))
            continue;
        seen.insert(placed.key, true);
        const QUrl name(placed.key);
        const QImage held = m_document->resource(QTextDocument::ImageResource, name).value<QImage>();
        if (!couldBeWider(held, placed.key))
            continue;
        QImage wider;
        if (name.isLocalFile())
            wider = readFile(name.toLocalFile(), decodeWidth(), allowance(placed.key));
        else if (const auto encoded = m_encoded.constFind(placed.key); encoded != m_encoded.constEnd())
            wider = decode(*encoded, decodeWidth(), allowance(placed.key));
        // A file that has gone or changed meanwhile: what is shown stays.
        if (wider.isNull() || wider.width() <= held.width() || naturalSize(wider) != naturalSize(held))
            continue;
        m_document->addResource(QTextDocument::ImageResource, name, wider);
        hold(placed.key, wider);
        if (m_cache.contains(placed.key))
            m_cache.insert(placed.key, wider);
        if (wider.width() >= naturalSize(wider).width())
            m_encoded.remove(placed.key);
        changed = true;
    }
    if (!changed)
        return;
    // The pictures are drawn again from their new resource; those below the layout
    // get it when they are laid out.
    for (const Placed &placed : m_placed) {
        if (placed.cursor.position() <= m_laidOutTo)
            m_document->markContentsDirty(placed.cursor.position(), 1);
    }
    emit imagesChanged();
}

int PreviewImages::decodeWidth() const
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return m_maxWidth > 0 ? int(std::ceil(m_maxWidth * ratio)) : 0;
}

QImage PreviewImages::brokenImageIcon(const QColor &color)
{
    QImage icon(20, 20, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6);
    painter.setPen(pen);
    // A picture frame with a mountain, torn along a diagonal.
    QPainterPath frame;
    frame.moveTo(3, 10);
    frame.lineTo(3, 3);
    frame.lineTo(17, 3);
    frame.lineTo(17, 9);
    frame.moveTo(17, 12);
    frame.lineTo(17, 17);
    frame.lineTo(3, 17);
    frame.lineTo(3, 13);
    painter.drawPath(frame);
    painter.drawPolyline(
        QPolygonF({QPointF(3, 13), QPointF(7, 9), QPointF(10, 12), QPointF(13, 8), QPointF(17, 12)}));
    return icon;
}

void PreviewImages::insertImage(QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format)
{
    const QString alt = image.attribute(QStringLiteral("alt"));
    const QString src = image.attribute(QStringLiteral("src"));
    if (src.size() > kDecodeAsideChars && src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // Decoding a large picture given inline (the text, Base64, the image) held
        // the window for seconds: it is done aside, like a download.
        const QString key = QStringLiteral("quillory-data:") + QString::number(qHash(src), 16) + u':' +
                            QString::number(src.size());
        if (auto it = m_cache.constFind(key); it != m_cache.constEnd()) {
            insertArrived(cursor, key, *it, format);
            return;
        }
        insertWaiting(cursor, key, format);
        decodeAside(src, key);
        return;
    }
    const ImageSource source = resolveImageSource(src, m_documentFile);
    switch (source.kind) {
    case ImageSource::Kind::Unavailable:
        insertPlaceholder(cursor, alt, format, true);
        return;
    case ImageSource::Kind::Data: {
        const QString key = QStringLiteral("quillory-data:") + QString::number(qHash(source.data), 16) +
                            u':' + QString::number(source.data.size());
        auto it = m_cache.constFind(key);
        QImage decoded = it != m_cache.constEnd() ? *it : QImage();
        if (it == m_cache.constEnd() || couldBeWider(decoded, key))
            decoded = decode(source.data, decodeWidth(), allowance(key));
        m_cache.insert(key, decoded);
        if (!decoded.isNull() && decoded.width() < naturalSize(decoded).width())
            m_encoded.insert(key, source.data);
        if (decoded.isNull())
            insertPlaceholder(cursor, QString(), format, true);
        else
            insertLoaded(cursor, key, decoded, format);
        return;
    }
    case ImageSource::Kind::File: {
        const QString key = QUrl::fromLocalFile(source.path).toString();
        // Only the file's stamp is read here; a picture that is not there fails at
        // once, in its place.
        const QFileInfo info(source.path);
        if (!info.isFile() || info.size() > kMaxDownloadBytes) {
            insertPlaceholder(cursor, QString(), format, true);
            return;
        }
        const FileStamp stamp{info.lastModified().toMSecsSinceEpoch(), info.size()};
        // A picture shown twice, or shown before and unchanged on disk since, is
        // decoded once; otherwise it is decoded on a worker, as a big one took
        // seconds of the window's time.
        if (auto it = m_cache.constFind(key);
            it != m_cache.constEnd() && m_fileStamps.value(key) == stamp && !couldBeWider(*it, key)) {
            insertArrived(cursor, key, *it, format);
            return;
        }
        // Its share of the memory budget is set aside now, so that the pictures
        // asked for meanwhile leave it.
        if (!m_held.contains(key)) {
            hold(key, allowance(key));
            m_reserved.insert(key);
        }
        insertWaiting(cursor, key, format);
        readFileAside(source.path, key, stamp);
        return;
    }
    case ImageSource::Kind::Network: {
        const QString key = source.url.toString();
        auto it = m_cache.constFind(key);
        if (it != m_cache.constEnd()) {
            QImage cached = *it;
            if (const auto encoded = m_encoded.constFind(key);
                encoded != m_encoded.constEnd() && couldBeWider(cached, key)) {
                // Fetched while the view was narrower.
                const QImage wider = decode(*encoded, decodeWidth(), allowance(key));
                if (wider.width() > cached.width()) {
                    cached = wider;
                    m_cache.insert(key, cached);
                }
            }
            insertArrived(cursor, key, cached, format);
            return;
        }
        insertWaiting(cursor, key, format);
        fetch(source.url);
        return;
    }
    }
}

void PreviewImages::insertArrived(QTextCursor &cursor, const QString &key, const QImage &image,
                                  const QTextCharFormat &format)
{
    if (image.isNull())
        insertPlaceholder(cursor, QString(), format, true);
    else
        insertLoaded(cursor, key, image, format);
}

void PreviewImages::insertWaiting(QTextCursor &cursor, const QString &key, const QTextCharFormat &format)
{
    // A stand-in character that the arrival replaces.
    QTextImageFormat waiting;
    waiting.merge(format);
    waiting.setName(kPendingPrefix + key);
    waiting.setWidth(1);
    waiting.setHeight(1);
    cursor.insertImage(waiting);
    // A cursor just before the stand-in: appending after it leaves it in place.
    QTextCursor marker(cursor);
    marker.setPosition(cursor.position() - 1);
    m_pending.push_back({marker, key, format});
}

void PreviewImages::insertLoaded(QTextCursor &cursor, const QString &key, const QImage &image,
                                 const QTextCharFormat &format)
{
    // (Asking the document for a resource it lacks makes it read the file itself.)
    const bool reserved = m_reserved.remove(key);
    if (m_document && (reserved || !m_held.contains(key) ||
                       m_document->resource(QTextDocument::ImageResource, QUrl(key)).isNull())) {
        m_document->addResource(QTextDocument::ImageResource, QUrl(key), image);
        hold(key, image);
    }
    QTextImageFormat imageFormat;
    imageFormat.merge(format);
    imageFormat.setName(key);
    // An HTML "img" may ask for its own size.
    const QSizeF natural = PreviewDocumentBuilder::requestedSize(naturalSize(image), format);
    const QSizeF size = fitted(natural);
    imageFormat.setWidth(size.width());
    imageFormat.setHeight(size.height());
    QTextCursor before(cursor);
    cursor.insertImage(imageFormat);
    before.setPosition(cursor.position() - 1);
    m_placed.push_back({before, natural, key});
}

// The placeholder is a row of its own, left-aligned, with a little space above and
// below: the paragraph's text before it stays in its block and what follows goes
// on in a block of the paragraph's format (the builder drops that block when the
// paragraph ends there).
void PreviewImages::insertPlaceholder(QTextCursor &cursor, const QString &alt, const QTextCharFormat &format,
                                      bool more)
{
    if (m_document && m_document->resource(QTextDocument::ImageResource, QUrl(kIconName)).isNull())
        m_document->addResource(QTextDocument::ImageResource, QUrl(kIconName),
                                brokenImageIcon(m_style.placeholderText));
    const QTextBlockFormat paragraph = cursor.blockFormat();
    const QTextCharFormat paragraphChars = cursor.block().charFormat();
    // Only the paragraph's first line carries a list item's marker or a summary's.
    QTextBlockFormat rest = paragraph;
    for (int property :
         {PreviewDocumentBuilder::kListMarkerProperty, PreviewDocumentBuilder::kFoldProperty,
          int(QTextFormat::BlockMarker), int(QTextFormat::TextIndent), int(QTextFormat::HeadingLevel)})
        rest.clearProperty(property);
    rest.setTopMargin(0);
    QTextBlockFormat row = paragraph;
    row.setAlignment(Qt::AlignLeft);
    row.setBottomMargin(kPlaceholderSpace);
    if (cursor.positionInBlock() > 0) {
        QTextBlockFormat before = paragraph;
        before.setBottomMargin(0);
        before.clearProperty(PreviewDocumentBuilder::kPlaceholderRestProperty);
        cursor.setBlockFormat(before);
        row = rest;
        row.setAlignment(Qt::AlignLeft);
        row.setTopMargin(kPlaceholderSpace);
        row.setBottomMargin(kPlaceholderSpace);
        cursor.insertBlock(row, paragraphChars);
    } else {
        row.setTopMargin(paragraph.topMargin() + kPlaceholderSpace);
        row.clearProperty(PreviewDocumentBuilder::kPlaceholderRestProperty);
        cursor.setBlockFormat(row);
    }
    QTextImageFormat icon;
    icon.merge(format);
    icon.setName(kIconName);
    icon.setWidth(20);
    icon.setHeight(20);
    icon.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    cursor.insertImage(icon);
    // The gap of 6 between icon and text.
    QTextCharFormat gap = format;
    gap.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    gap.setFontLetterSpacing(2);
    cursor.insertText(QStringLiteral(" "), gap);
    cursor.insertText(alt.isEmpty() ? QStringLiteral("image not found") : alt,
                      PreviewDocumentBuilder::placeholderFormat(format, m_style.placeholderText));
    if (more || !cursor.atBlockEnd()) {
        rest.setProperty(PreviewDocumentBuilder::kPlaceholderRestProperty, true);
        cursor.insertBlock(rest, paragraphChars);
        // What follows starts its own line.
        while (cursor.block().text().startsWith(QLatin1Char(' ')))
            cursor.deleteChar();
    } else {
        row.setBottomMargin(paragraph.bottomMargin() + kPlaceholderSpace);
        cursor.setBlockFormat(row);
    }
}

void PreviewImages::fetch(const QUrl &url)
{
    const QString key = url.toString();
    if (m_inFlight.contains(key))
        return;
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network->get(request);
    m_inFlight.insert(key, reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > kMaxDownloadBytes || total > kMaxDownloadBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishFetch(reply); });
}

void PreviewImages::decodeAside(const QString &source, const QString &key)
{
    if (m_decoding.contains(key))
        return;
    m_decoding.insert(key);
    QThreadPool::globalInstance()->start(
        [self = QPointer<PreviewImages>(this), source, key, width = decodeWidth()]() mutable {
            const std::optional<QByteArray> bytes = decodeDataUri(source);
            QImage image = bytes ? decode(*bytes, width) : QImage();
            // Back on the window's thread, where `self` may be checked.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self = std::move(self), key, image = std::move(image)] {
                    if (self) {
                        self->m_decoding.remove(key);
                        self->m_cache.insert(key, image);
                        self->fillPending(key, image);
                    }
                },
                Qt::QueuedConnection);
        });
}

void PreviewImages::readFileAside(const QString &path, const QString &key, FileStamp stamp)
{
    // The newest request wins: a decode of the file as it was before is not shown.
    if (const auto it = m_readingFiles.constFind(key); it != m_readingFiles.constEnd() && *it == stamp)
        return;
    m_readingFiles.insert(key, stamp);
    QThreadPool::globalInstance()->start([self = QPointer<PreviewImages>(this), path, key, stamp,
                                          width = decodeWidth(), maxBytes = allowance(key)]() mutable {
        QImage image = readFile(path, width, maxBytes);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), key, stamp, image = std::move(image)] {
                if (!self || self->m_readingFiles.value(key) != stamp)
                    return;
                self->m_readingFiles.remove(key);
                self->m_cache.insert(key, image);
                self->m_fileStamps.insert(key, stamp);
                self->fillPending(key, image);
            },
            Qt::QueuedConnection);
    });
}

void PreviewImages::finishFetch(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString key = reply->request().url().toString();
    m_inFlight.remove(key);
    QImage image;
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray bytes = reply->readAll();
        image = decode(bytes, decodeWidth(), allowance(key));
        if (!image.isNull() && image.width() < naturalSize(image).width())
            m_encoded.insert(key, bytes);
    }
    m_cache.insert(key, image);
    fillPending(key, image);
}

void PreviewImages::setLaidOutTo(int position)
{
    m_laidOutTo = position;
    if (!m_arrived.isEmpty())
        placeArrived();
}

void PreviewImages::fillPending(const QString &key, const QImage &image)
{
    m_arrived.insert(key, image);
    placeArrived();
}

void PreviewImages::placeArrived()
{
    bool changed = false;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const auto arrived = m_arrived.constFind(it->key);
        if (arrived == m_arrived.constEnd() || it->cursor.position() > m_laidOutTo) {
            ++it;
            continue;
        }
        const QString key = it->key;
        const QImage image = *arrived;
        QTextCursor cursor = it->cursor;
        const QTextCharFormat format = it->format;
        it = m_pending.erase(it);
        // The stand-in may have gone with an edit of the document.
        cursor.setPosition(cursor.position() + 1, QTextCursor::KeepAnchor);
        if (cursor.isNull() || cursor.selectedText() != QString(QChar::ObjectReplacementCharacter) ||
            cursor.charFormat().toImageFormat().name() != kPendingPrefix + key)
            continue;
        const int block = cursor.blockNumber();
        const int blocksBefore = cursor.document()->blockCount();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        // A picture that failed gives back the share of the budget set aside for it.
        if (image.isNull() && m_reserved.remove(key))
            m_heldTotal -= m_held.take(key);
        if (image.isNull())
            insertPlaceholder(cursor, QString(), format, false);
        else
            insertLoaded(cursor, key, image, format);
        cursor.endEditBlock();
        changed = true;
        if (const int added = cursor.document()->blockCount() - blocksBefore; added > 0)
            emit blocksAdded(cursor.document(), block, added);
    }
    if (changed)
        emit imagesChanged();
}

} // namespace quillory
