// SPDX-License-Identifier: MIT
#pragma once

#include "base/either.h"
#include "documents/documentstate.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quillory {

// A document read from disk. `file` is empty (and `text` too) when the user
// cancelled the open dialog. `text` keeps the file's line breaks; `format` says
// how to write it back.
struct FileData
{
    QString text;
    std::optional<QString> file;
    FileFormat format;
};

// Reads and writes document files. It keeps no document of its own: which file
// the shown document belongs to is the session's, and every write is told its
// target. No operation lets a failure escape: failures come back as Left with a
// message ready to show.
class FileService
{
public:
    // Larger files are refused: the editor and the preview could not show them
    // without freezing the window for a long time.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // Parent of the native file dialogs (may be null).
    void setDialogParent(QWidget *parent) { m_dialogParent = parent; }

    // Told how far a document's read has got (`done` of `total` bytes, counting
    // reading and decoding each once), and that it is over, however it ended.
    struct ReadProgress
    {
        std::function<void(qint64 done, qint64 total)> report;
        std::function<void()> end;
    };
    void setReadProgress(ReadProgress progress) { m_readProgress = std::move(progress); }

    // Open dialog, then read. A cancel is Right with an empty FileData.
    QCoro::Task<Either<FileData>> openFile();
    QCoro::Task<Either<FileData>> loadFileFromPath(QString path);
    // Writes to `file` in `format` and answers it; Right(empty) and nothing written
    // when there is none (an untitled document). Failure messages name the file and
    // the system's reason.
    QCoro::Task<Either<std::optional<QString>>> saveFile(std::optional<QString> file, QString text,
                                                         FileFormat format = {});
    // Save-location dialog for the document of `file` (which asks before replacing
    // an existing file), then write; answers the path written, or Right(empty) when
    // the user cancelled.
    QCoro::Task<Either<std::optional<QString>>> saveAsFile(std::optional<QString> file, QString text,
                                                           FileFormat format = {});
    // The save dialog for the document of `file` (untitled: none), suggesting its
    // name or "document.md"; the path chosen, or nothing when cancelled. The
    // dialog itself asks before an existing file is replaced.
    QCoro::Task<std::optional<QString>> chooseSaveLocation(std::optional<QString> file);

    // Reads a whole document file as UTF-8 (a leading byte-order mark dropped).
    // Left is a readable reason, naming the file, without the "Failed to ..." prefix.
    static Either<QString> readText(const QString &path);
    // The same, read, checked and decoded a piece at a time with the event loop
    // turning in between, so a large file does not hold the window while it loads;
    // the answer also carries the file's format.
    static QCoro::Task<Either<FileData>> readTextInPieces(QString path, ReadProgress progress = {});
    // The form of a file's bytes: CR LF when its first line break is one, and
    // whether it starts with a byte-order mark.
    static FileFormat formatOf(QByteArrayView bytes);
    // The bytes of editor text (line feeds) written in `format`.
    static QByteArray encode(const QString &text, FileFormat format);
    // Writes `text` in `format` to `path` atomically: a temporary file in the same
    // folder, flushed to disk and renamed over the target, which keeps its
    // permissions and, where the system allows, its owner and group; on failure the
    // target is untouched. When the folder refuses the temporary file but the
    // target may be written, the target is rewritten in place and synced (mode,
    // owner and group unchanged); a failure then may leave it cut short, and is
    // reported all the same. A failure's message is the system's reason in words.
    static Either<void> writeTextAtomically(const QString &path, const QString &text, FileFormat format = {});

    FileService() = default;
    FileService(const FileService &) = delete;
    FileService &operator=(const FileService &) = delete;
    ~FileService() { *m_alive = false; }

private:
    QWidget *m_dialogParent = nullptr;
    ReadProgress m_readProgress;
    // Reads wait for the event loop; a read that ends after this service is gone
    // must not touch it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillory
