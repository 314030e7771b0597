// SPDX-License-Identifier: MIT
#include "documents/fileservice.h"

#include "base/markdownfiles.h"
#include "platform/platform.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quillory {

namespace {

const QString kOpenFailed = QStringLiteral("Failed to open file: ");
const QString kSaveFailed = QStringLiteral("Failed to save file: ");
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cannotRead(const QString &path, const QString &reason)
{
    return QStringLiteral("\"%1\" could not be read: %2.").arg(path, reason);
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("\"%1\" could not be written: %2.").arg(path, reason);
}

// The reason a file operation failed. Qt's file classes give the system's words
// for the errors they see; a failure they only infer (a short write) has none.
QString reasonOf(const QFileDevice &file)
{
    if (file.error() == QFileDevice::NoError || file.errorString().isEmpty())
        return QStringLiteral("the file could not be written completely");
    return file.errorString();
}

// Gives the replacement file the owner and group of the file it replaces. Only
// root may give a file away; anyone may keep a group they belong to. What the
// system refuses stays the writer's.
void keepOwnership(int handle, const struct stat &original)
{
    struct stat now = {};
    if (::fstat(handle, &now) != 0)
        return;
    if (now.st_uid == original.st_uid && now.st_gid == original.st_gid)
        return;
    if (::fchown(handle, original.st_uid, original.st_gid) == 0 || now.st_gid == original.st_gid)
        return;
    [[maybe_unused]] const int groupKept = ::fchown(handle, uid_t(-1), original.st_gid);
}

// Offset of the first byte that breaks UTF-8, for a message that helps the user
// find it.
qsizetype firstInvalidUtf8Byte(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        if (i + extra >= n)
            return i;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        }
        i += extra + 1;
    }
    return -1;
}

QString megabytes(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// Why a path cannot be read as a document before its bytes are looked at, if any.
std::optional<QString> refusalBeforeReading(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("\"%1\" is a folder, not a file.").arg(path);
    // Pipes and devices could block the window forever or never end.
    if (info.exists() && !info.isFile())
        return QStringLiteral("\"%1\" is not a regular file.").arg(path);
    if (info.size() > FileService::kMaxFileSize) {
        return QStringLiteral("\"%1\" is too large (%2). Files up to %3 can be opened.")
            .arg(path, megabytes(info.size()), megabytes(FileService::kMaxFileSize));
    }
    return std::nullopt;
}

QString tooLargeAfterReading(const QString &path)
{
    return QStringLiteral("\"%1\" is too large. Files up to %2 can be opened.")
        .arg(path, megabytes(FileService::kMaxFileSize));
}

QString notUtf8(const QString &path, qsizetype offset)
{
    return QStringLiteral("\"%1\" is not UTF-8 text (invalid byte at offset %2). "
                          "Save it as UTF-8 in another editor and try again.")
        .arg(path)
        .arg(offset);
}

} // namespace

Either<QString> FileService::readText(const QString &path)
{
    if (auto refusal = refusalBeforeReading(path))
        return Left{*refusal};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Left{cannotRead(path, file.errorString())};
    // Read at most one byte past the limit: the file may have grown since the check.
    QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return Left{cannotRead(path, file.errorString())};
    if (bytes.size() > kMaxFileSize)
        return Left{tooLargeAfterReading(path)};

    const qsizetype invalidAt = firstInvalidUtf8Byte(bytes);
    if (invalidAt >= 0)
        return Left{notUtf8(path, invalidAt)};
    QByteArrayView view(bytes);
    if (view.startsWith(kByteOrderMark))
        view = view.sliced(3);
    QString text = QString::fromUtf8(view);
    return Right{std::move(text)};
}

QCoro::Task<Either<FileData>> FileService::readTextInPieces(QString path, ReadProgress progress)
{
    using namespace std::chrono_literals;
    // A few milliseconds of work per piece, most of it the system handing out
    // fresh memory; a decoded piece's temporary copy is small enough to reuse.
    constexpr qsizetype kPiece = 256 * 1024;
    if (auto refusal = refusalBeforeReading(path))
        co_return Left{*refusal};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return Left{cannotRead(path, file.errorString())};
    // However the read ends, its progress does too.
    struct EndProgress
    {
        const ReadProgress &progress;
        ~EndProgress()
        {
            if (progress.end)
                progress.end();
        }
    } endProgress{progress};
    const qint64 total = 2 * std::max<qint64>(file.size(), 1);
    auto report = [&progress, total](qint64 done) {
        if (progress.report)
            progress.report(std::min(done, total), total);
    };
    QByteArray bytes;
    for (;;) {
        const qsizetype had = bytes.size();
        bytes.resize(had + kPiece);
        const qint64 got = file.read(bytes.data() + had, kPiece);
        if (got < 0 || file.error() != QFileDevice::NoError)
            co_return Left{cannotRead(path, file.errorString())};
        bytes.resize(had + got);
        // The file may have grown since the size was checked.
        if (bytes.size() > kMaxFileSize)
            co_return Left{tooLargeAfterReading(path)};
        if (got == 0)
            break;
        report(bytes.size());
        co_await QCoro::sleepFor(0ms);
    }
    file.close();

    QString text;
    text.reserve(bytes.size());
    const QByteArrayView all(bytes);
    const FileFormat format = formatOf(all);
    qsizetype at = format.byteOrderMark ? kByteOrderMark.size() : 0;
    while (at < all.size()) {
        // Pieces end before a byte that starts a character, so no character is
        // split, and a piece's first invalid byte is the whole file's.
        qsizetype end = std::min(all.size(), at + kPiece);
        while (end < all.size() && (static_cast<unsigned char>(all[end]) & 0xC0) == 0x80)
            ++end;
        const QByteArrayView piece = all.sliced(at, end - at);
        const qsizetype invalidAt = firstInvalidUtf8Byte(piece);
        if (invalidAt >= 0)
            co_return Left{notUtf8(path, at + invalidAt)};
        text.append(QString::fromUtf8(piece));
        at = end;
        report(all.size() + at);
        if (at < all.size())
            co_await QCoro::sleepFor(0ms);
    }
    co_return Right{FileData{std::move(text), path, format}};
}

FileFormat FileService::formatOf(QByteArrayView bytes)
{
    FileFormat format;
    format.byteOrderMark = bytes.startsWith(kByteOrderMark);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            break;
        if (bytes[i] == '\r') {
            format.crlf = i + 1 < bytes.size() && bytes[i + 1] == '\n';
            break;
        }
    }
    return format;
}

QByteArray FileService::encode(const QString &text, FileFormat format)
{
    QByteArray bytes = text.toUtf8();
    if (format.crlf) {
        QByteArray crlf;
        crlf.reserve(bytes.size() + bytes.count('\n'));
        qsizetype from = 0;
        for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', from)) {
            crlf.append(bytes.constData() + from, at - from);
            if (at == 0 || bytes[at - 1] != '\r')
                crlf += '\r';
            crlf += '\n';
            from = at + 1;
        }
        crlf.append(bytes.constData() + from, bytes.size() - from);
        bytes = std::move(crlf);
    }
    if (format.byteOrderMark)
        bytes.prepend(kByteOrderMark);
    return bytes;
}

Either<void> FileService::writeTextAtomically(const QString &path, const QString &text, FileFormat format)
{
    // A temporary file beside the target, renamed over it on commit: an interrupted
    // or failed write never leaves a truncated document behind. A folder that
    // refuses new files (a shared folder, a file handed over by an administrator)
    // still lets the user save a file they may write: then it is rewritten in
    // place, which keeps its mode, owner and group but cannot be all-or-nothing.
    const QByteArray encodedPath = QFile::encodeName(path);
    struct stat original = {};
    const bool exists = ::stat(encodedPath.constData(), &original) == 0;
    // Asked first so the message is the system's own reason (a read-only file or
    // disk, a folder in the way), not the saving class's paraphrase of it.
    if (exists && S_ISDIR(original.st_mode))
        return Left{systemReason(EISDIR)};
    if (exists && ::access(encodedPath.constData(), W_OK) != 0)
        return Left{systemReason(errno)};

    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // Unbuffered, so every write reaches the system here and its failure is seen.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Left{reasonOf(file)};
    const QByteArray bytes = encode(text, format);
    // A filling disk takes part of a write without an error; asking again for the
    // rest brings out the system's reason.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 wrote = file.write(bytes.constData() + done, bytes.size() - done);
        if (wrote <= 0)
            break;
        done += wrote;
    }
    // Written in place, commit() reports neither a failed flush nor a failed sync,
    // so both are checked here: a save is claimed only once every byte is on disk.
    bool written = done == bytes.size() && file.flush();
    QString error = written ? QString() : reasonOf(file);
    if (written && ::fsync(file.handle()) != 0 && errno != EINVAL) {
        written = false;
        error = systemReason(errno);
    }
    if (!written) {
        file.cancelWriting();
        return Left{error};
    }
    if (exists)
        keepOwnership(file.handle(), original);
    if (!file.commit())
        return Left{reasonOf(file)};
    return Right<void>{};
}

QCoro::Task<Either<FileData>> FileService::openFile()
{
    const std::optional<QString> chosen = co_await Platform::instance().chooseOpenFile(
        m_dialogParent, QString(), MarkdownFiles::dialogFilter());
    if (!chosen)
        co_return Right{FileData{}};
    const std::shared_ptr<bool> alive = m_alive;
    auto read = co_await readTextInPieces(*chosen, m_readProgress);
    if (!*alive)
        co_return Left{kOpenFailed + QStringLiteral("the window was closed.")};
    if (read.isLeft())
        co_return Left{kOpenFailed + read.leftValue()};
    co_return Right{read.rightValue()};
}

QCoro::Task<Either<FileData>> FileService::loadFileFromPath(QString path)
{
    if (!QFileInfo::exists(path))
        co_return Left{QStringLiteral("File not found: ") + path};
    const std::shared_ptr<bool> alive = m_alive;
    auto read = co_await readTextInPieces(path, m_readProgress);
    if (!*alive)
        co_return Left{kOpenFailed + QStringLiteral("the window was closed.")};
    if (read.isLeft())
        co_return Left{kOpenFailed + read.leftValue()};
    co_return Right{read.rightValue()};
}

QCoro::Task<Either<std::optional<QString>>> FileService::saveFile(std::optional<QString> file, QString text,
                                                                  FileFormat format)
{
    if (!file)
        co_return Right{std::optional<QString>()};
    const QString target = *file;
    if (const Either<void> written = writeTextAtomically(target, text, format); written.isLeft())
        co_return Left{kSaveFailed + cannotWrite(target, written.leftValue())};
    co_return Right{std::optional<QString>(target)};
}

QCoro::Task<std::optional<QString>> FileService::chooseSaveLocation(std::optional<QString> file)
{
    QString suggested = file ? QFileInfo(*file).fileName() : QString();
    if (suggested.isEmpty())
        suggested = QStringLiteral("document.md");
    co_return co_await Platform::instance().chooseSaveFile(m_dialogParent, QString(), suggested, QString());
}

QCoro::Task<Either<std::optional<QString>>> FileService::saveAsFile(std::optional<QString> file, QString text,
                                                                    FileFormat format)
{
    const std::optional<QString> chosen = co_await chooseSaveLocation(std::move(file));
    if (!chosen)
        co_return Right{std::optional<QString>()};
    if (const Either<void> written = writeTextAtomically(*chosen, text, format); written.isLeft())
        co_return Left{kSaveFailed + cannotWrite(*chosen, written.leftValue())};
    co_return Right{std::optional<QString>(*chosen)};
}

} // namespace quillory
