// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"
#include "preview/previewstyle.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTextDocument;

namespace quillory {

// Where an image's source leads, decided without touching disk or network.
struct ImageSource
{
    enum class Kind {
        Network,     // http or https: `url`
        Data,        // data: URI: `data` holds the decoded bytes (empty when unusable)
        File,        // a local file: `path`
        Unavailable, // no way to show it: the placeholder with the alt text
    };
    Kind kind = Kind::Unavailable;
    QUrl url;
    QByteArray data;
    QString path;
};

// Decodes the payload of a data: URI (Base64 or percent-encoded). Empty when the
// URI carries no usable data.
std::optional<QByteArray> decodeDataUri(const QString &uri);

// Resolves an image source text, parsed leniently, against the document's file
// (none: unsaved). The part after the first "#" (a size suffix) is ignored.
ImageSource resolveImageSource(const QString &source, const std::optional<QString> &documentFile);

// Shows the images of one preview document: decodes data: and file images at once,
// fetches web images through one QNetworkAccessManager and fills them in when they
// arrive, and shows the placeholder where an image cannot be shown. Decoded images
// are cached by address across rebuilds.
class PreviewImages : public QObject
{
    Q_OBJECT
public:
    // Images larger than this many pixels are refused before decoding, so a small
    // file declaring a huge picture cannot exhaust memory.
    static constexpr qint64 kMaxPixels = 40'000'000;
    static constexpr qint64 kMaxDownloadBytes = 32 * 1024 * 1024;

    explicit PreviewImages(QObject *parent = nullptr);
    ~PreviewImages() override;

    // The document images go into, the document's file, the width images shrink to.
    void setDocument(QTextDocument *document) { m_document = document; }
    void setDocumentFile(std::optional<QString> file) { m_documentFile = std::move(file); }
    // Images wider than this shrink to it; changing it resizes the placed images.
    void setMaxWidth(qreal width);
    void setStyle(const PreviewStyle &style) { m_style = style; }
    // Forgets the images waiting in the previous document (a new build starts).
    void resetPending();

    // A data: address longer than this is decoded on a worker thread: the window
    // shows a stand-in until the picture is ready.
    static constexpr qsizetype kDecodeAsideChars = 128 * 1024;

    // The builder's image handler.
    void insertImage(QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format);

    // Decodes image bytes with the size check; a null image when they are not an
    // image or too large. A picture wider than `maxWidthPx` device pixels is held
    // at that width, its device pixel ratio lowered (below 1) so that its logical
    // size stays the picture's own.
    static QImage decode(const QByteArray &bytes, int maxWidthPx = 0);
    static QImage readFile(const QString &path, int maxWidthPx = 0);

    // The icon shown before a placeholder's text.
    static QImage brokenImageIcon(const QColor &color);

    int pendingCount() const { return int(m_pending.size()); }

signals:
    // An image arrived or failed; the document changed.
    void imagesChanged();

private:
    void insertLoaded(QTextCursor &cursor, const QString &key, const QImage &image,
                      const QTextCharFormat &format);
    void insertPlaceholder(QTextCursor &cursor, const QString &alt, const QTextCharFormat &format);
    void fetch(const QUrl &url);
    QSizeF fitted(QSizeF natural) const;
    // The widest a picture is held at: the widest it is shown, in device pixels.
    int decodeWidth() const;
    void finishFetch(QNetworkReply *reply);
    void decodeAside(const QString &source, const QString &key);
    // Puts the image (null: it failed) in place of every stand-in waiting for `key`.
    void fillPending(const QString &key, const QImage &image);

    struct Pending
    {
        QTextCursor cursor; // just before the waiting image's character
        QString key;
        QTextCharFormat format;
    };

    QPointer<QTextDocument> m_document;
    std::optional<QString> m_documentFile;
    qreal m_maxWidth = 800;
    PreviewStyle m_style;
    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, QImage> m_cache; // null image: known to fail
    QHash<QString, QNetworkReply *> m_inFlight;
    QSet<QString> m_decoding; // large data: images being decoded on a worker thread
    std::vector<Pending> m_pending;
    struct Placed
    {
        QTextCursor cursor; // just before the image's character
        QSizeF natural;
    };
    std::vector<Placed> m_placed;
    int m_generation = 0;
};

} // namespace quillory
