// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"
#include "render/previewstyle.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <limits>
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

// Shows the images of one preview document: decodes small data: images at once,
// large ones and local files on a worker thread (a stand-in holds the place until
// they arrive), fetches web images through one QNetworkAccessManager and fills
// them in when they arrive, and shows the placeholder where an image cannot be
// shown. Decoded images are cached across rebuilds: by address, and a local file's
// also by its modification time and size, so an edited picture is decoded again.
class PreviewImages : public QObject
{
    Q_OBJECT
public:
    // Images larger than this many pixels are refused before decoding, so a small
    // file declaring a huge picture cannot exhaust memory.
    static constexpr qint64 kMaxPixels = 40'000'000;
    static constexpr qint64 kMaxDownloadBytes = 32 * 1024 * 1024;
    // The decoded pictures of one document together stay under this many bytes
    // (setMemoryBudget): a picture may take at most half of what the others left,
    // and is held at a lower resolution when it needs more, never refused. Each
    // picture gets at least kMinImageBytes (a 32 x 32 thumbnail), so only a
    // document of very many pictures can pass the budget, by that much a picture.
    static constexpr qint64 kDefaultMemoryBudget = qint64(256) * 1024 * 1024;
    static constexpr qint64 kMinImageBytes = 32 * 32 * 4;
    // How long the view's width must rest before pictures held narrower than they
    // are now shown are decoded again.
    static constexpr int kRedecodeDelayMs = 300;
    // Space above and below the row of a placeholder.
    static constexpr qreal kPlaceholderSpace = 4;

    explicit PreviewImages(QObject *parent = nullptr);
    ~PreviewImages() override;

    // The document images go into, the document's file, the width images shrink to.
    void setDocument(QTextDocument *document)
    {
        m_document = document;
        m_laidOutTo = std::numeric_limits<int>::max();
    }
    void setDocumentFile(std::optional<QString> file) { m_documentFile = std::move(file); }
    // Images wider than this shrink to it; changing it resizes the placed images.
    void setMaxWidth(qreal width);
    void setMemoryBudget(qint64 bytes) { m_budget = std::max<qint64>(bytes, kMinImageBytes); }
    qint64 memoryBudget() const { return m_budget; }
    // Bytes of the decoded pictures the document being built (or last built) holds.
    qint64 heldBytes() const { return m_heldTotal; }
    void setStyle(const PreviewStyle &style) { m_style = style; }
    // Forgets the images waiting in the previous document (a new build starts).
    void resetPending();
    // The shown document is laid out up to `position`. Putting a picture in lays
    // the document out up to it at once, so one that arrives further down waits
    // until the layout gets there. A document set anew counts as laid out.
    void setLaidOutTo(int position);

    // A data: address longer than this is decoded on a worker thread: the window
    // shows a stand-in until the picture is ready.
    static constexpr qsizetype kDecodeAsideChars = 128 * 1024;

    // The builder's image handler.
    void insertImage(QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format);

    // Decodes image bytes with the size check; a null image when they are not an
    // image or too large. A picture wider than `maxWidthPx` device pixels, or taking
    // more than `maxBytes` at that width, is held smaller, its device pixel ratio
    // lowered (below 1) so that its logical size stays the picture's own.
    static QImage decode(const QByteArray &bytes, int maxWidthPx = 0, qint64 maxBytes = 0);
    static QImage readFile(const QString &path, int maxWidthPx = 0, qint64 maxBytes = 0);
    // The size a decoded picture stands for (its own size, when it is held smaller).
    static QSize naturalSize(const QImage &image);
    // The width a picture of `natural` size is held at under those limits.
    static int heldWidth(QSize natural, int maxWidthPx, qint64 maxBytes);

    // The icon shown before a placeholder's text.
    static QImage brokenImageIcon(const QColor &color);

    int pendingCount() const { return int(m_pending.size()); }

signals:
    // An image arrived or failed; the document changed.
    void imagesChanged();
    // A picture that failed got its stand-in on rows of its own: `count` blocks were
    // added to `doc` after block number `block` (the blocks below it moved down).
    void blocksAdded(QTextDocument *doc, int block, int count);

private:
    // A picture that arrived earlier (decoded aside or fetched): shown, or the
    // placeholder when it failed (a null image).
    void insertArrived(QTextCursor &cursor, const QString &key, const QImage &image,
                       const QTextCharFormat &format);
    // A stand-in for a picture still on its way, replaced when it arrives.
    void insertWaiting(QTextCursor &cursor, const QString &key, const QTextCharFormat &format);
    void insertLoaded(QTextCursor &cursor, const QString &key, const QImage &image,
                      const QTextCharFormat &format);
    // `more`: the paragraph may go on after it (it is being built).
    void insertPlaceholder(QTextCursor &cursor, const QString &alt, const QTextCharFormat &format, bool more);
    void fetch(const QUrl &url);
    QSizeF fitted(QSizeF natural) const;
    // What a picture may take: the budget less what the others hold.
    qint64 allowance(const QString &key) const;
    void hold(const QString &key, const QImage &image);
    void hold(const QString &key, qint64 bytes);
    // Pictures held narrower than they are now shown, and narrower than their own
    // width, are decoded again at the shown width.
    void decodeWider();
    // The held picture for `key` when it is narrower than it could now be held.
    bool couldBeWider(const QImage &held, const QString &key) const;
    // The widest a picture is held at: the widest it is shown, in device pixels.
    int decodeWidth() const;
    void finishFetch(QNetworkReply *reply);
    void decodeAside(const QString &source, const QString &key);
    // A local picture's modification time (ms since the epoch) and size: a cached
    // decode stands for the file while both are unchanged.
    struct FileStamp
    {
        qint64 modified = -1;
        qint64 size = -1;
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    void readFileAside(const QString &path, const QString &key, FileStamp stamp);
    // Puts the image (null: it failed) in place of every stand-in waiting for `key`.
    void fillPending(const QString &key, const QImage &image);
    // Puts arrived pictures in place of their stand-ins that are laid out.
    void placeArrived();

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
    // Local pictures being decoded on a worker thread, by the stamp they were asked
    // for, and the stamps of those in m_cache.
    QHash<QString, FileStamp> m_readingFiles;
    QHash<QString, FileStamp> m_fileStamps;
    std::vector<Pending> m_pending;
    // Pictures arrived (null: failed) whose stand-ins wait below the layout.
    QHash<QString, QImage> m_arrived;
    int m_laidOutTo = std::numeric_limits<int>::max();
    struct Placed
    {
        QTextCursor cursor; // just before the image's character
        QSizeF natural;
        QString key;
    };
    std::vector<Placed> m_placed;
    int m_generation = 0;
    qint64 m_budget = kDefaultMemoryBudget;
    QHash<QString, qint64> m_held; // bytes by key, in the current document
    // Keys in m_held whose bytes are only set aside: their pictures are on their way.
    QSet<QString> m_reserved;
    qint64 m_heldTotal = 0;
    // The encoded bytes of data: and web pictures held below their own size, to
    // decode them again at a larger width.
    QHash<QString, QByteArray> m_encoded;
    QTimer m_widerTimer;
};

} // namespace quillory
