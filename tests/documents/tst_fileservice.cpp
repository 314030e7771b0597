// SPDX-License-Identifier: MIT
#include "documents/fileservice.h"
#include "support/testplatform.h"
#include "text/textops.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillory;

namespace {

// Runs a task to completion on the event loop (the operations may await dialogs).
template<typename T> T await(QCoro::Task<T> task)
{
    // Holds the task's value and stays empty until the runner coroutine has awaited it.
    std::optional<T> result;
    QEventLoop loop;
    // The coroutine awaits the task, stores its value and quits the loop. It captures locals by
    // reference, so it must finish before await returns.
    auto runner = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
        loop.quit();
    };
    // Calling the coroutine starts it at once. A task that finishes without suspending has already
    // filled result here.
    auto running = runner();
    // The loop runs only when the task suspended, because a quit that comes before exec would not
    // end a loop started after it.
    if (!result)
        loop.exec();
    // result is set by now, either at once or by the runner just before it quit the loop.
    return std::move(*result);
}

// A missing or unreadable file yields a marker that no test content equals, so such a file fails
// the comparison instead of matching empty bytes.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Truncate keeps the tail of longer earlier content from surviving when shorter bytes are written.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The whole buffer has to be written in one call, or the test fails.
    QCOMPARE(f.write(bytes), bytes.size());
}

// The writer of the interrupted-save test: rewrites the target in a loop with
// alternating large contents until it is killed.
int runWriter(const QString &path)
{
    // Two contents of 4 MiB each, one letter throughout, so a file that mixes them or is cut short
    // can be spotted.
    const QString a(4 * 1024 * 1024, QLatin1Char('a'));
    const QString b(4 * 1024 * 1024, QLatin1Char('b'));
    // Even rounds write b and odd rounds write a, so the file alternates b, a, b, and so on until
    // the process is killed.
    for (int i = 0;; ++i) {
        // A failed write ends the process normally with code 2, which the killed-writer test tells
        // apart from a crash exit.
        if (FileService::writeTextAtomically(path, i % 2 ? a : b).isLeft())
            return 2;
    }
}

// The user whose permissions a test checks. Root passes every permission check on
// files and folders, so a test run as root borrows the identity of "nobody".
struct OrdinaryUser
{
    // Starts as the effective ids of the process; only a root run replaces them.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    bool borrowed = false;

    // For a non-root run the uid is not zero, so the constructor returns with borrowed left false
    // and the test acts as itself.
    OrdinaryUser()
    {
        if (uid != 0)
            return;
        const passwd *nobody = getpwnam("nobody");
        // Without that account the test cannot act as an ordinary user, so qFatal ends the whole
        // run.
        if (!nobody)
            qFatal("no user \"nobody\" to test as");
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        borrowed = true;
    }
};

// While alive, the process acts as the ordinary user, the real ids included (the
// file engine asks access()); the saved ids keep the way back to root.
class ActingAs
{
public:
    // The group is set first, because once the user ids are no longer root, setresgid would be
    // refused. A saved id of 0 keeps the way back.
    explicit ActingAs(const OrdinaryUser &user) : m_borrowed(user.borrowed)
    {
        if (m_borrowed && (setresgid(user.gid, user.gid, 0) != 0 || setresuid(user.uid, user.uid, 0) != 0))
            qFatal("cannot act as uid %u", unsigned(user.uid));
    }
    // The user ids go back first, since the group can only be reset once the process is root
    // again.
    ~ActingAs()
    {
        if (m_borrowed && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0))
            qFatal("cannot return to root");
    }
    // Copying is deleted so that one destructor restores the ids exactly once.
    ActingAs(const ActingAs &) = delete;
    ActingAs &operator=(const ActingAs &) = delete;

private:
    bool m_borrowed;
};

// Returns a zeroed stat with inode 0 for a path that cannot be read, so before-and-after
// comparisons still have a value.
struct stat statOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

} // namespace

// Each test slot writes into m_dir, which is deleted along with the object. Rows reuse the same
// file names, and writeBytes truncates, so each row starts from its own bytes.
class TestFileService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Joins a name onto the shared temporary folder, for example "read.md" inside m_dir.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void readsDocuments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("# Title\n\nBody\n") << QStringLiteral("# Title\n\nBody\n");
        // Line endings are expected to come through reading unchanged; only the byte-order mark is
        // removed.
        QTest::newRow("crlf kept") << QByteArray("a\r\nb\r") << QStringLiteral("a\r\nb\r");
        QTest::newRow("multibyte") << QByteArray("caf\xc3\xa9 \xf0\x9f\x98\x80")
                                   << QStringLiteral("caf\u00e9 \U0001F600");
        QTest::newRow("bom dropped") << QByteArray("\xef\xbb\xbf# Hi") << QStringLiteral("# Hi");
        QTest::newRow("only bom") << QByteArray("\xef\xbb\xbf") << QString();
        // The length of 3 is given because a C string would end at the NUL byte.
        QTest::newRow("nul kept") << QByteArray("a\0b", 3)
                                  << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    }
    void readsDocuments()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString file = path(QStringLiteral("read.md"));
        writeBytes(file, bytes);

        FileService service;
        auto result = await(service.loadFileFromPath(file));
        QVERIFY2(result.isRight(), qPrintable(result.isLeft() ? result.leftValue() : QString()));
        QCOMPARE(result.rightValue().text, text);
        QCOMPARE(result.rightValue().file, std::optional<QString>(file));
    }

    void largeFilesReadInPiecesAsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Characters of one to four bytes, so the ends of the pieces fall inside them.
        // Pieces are 256 KiB; the 15-byte pattern after nine bytes (twelve with the
        // byte-order mark) puts the first piece end inside the four-byte character.
        QByteArray mixed("123456789");
        // The pattern is 15 bytes long ("ab " 3, é 2, newline 1, € 3, emoji 4, " x" 2). The file
        // grows to at least 2600 KiB, which spans eleven pieces of 256 KiB.
        while (mixed.size() < 2600 * 1024)
            mixed += QByteArray("ab \xc3\xa9\n\xe2\x82\xac\xf0\x9f\x98\x80 x");
        QTest::newRow("characters across piece ends") << mixed;
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf") + mixed;
        QByteArray bad = mixed;
        // 0xff never appears in UTF-8, so both ways of reading have to fail and give the same
        // error.
        bad[2200 * 1024 + 5] = char(0xff);
        QTest::newRow("invalid byte in the third piece") << bad;
        QByteArray cut = mixed;
        // Two bytes of a three-byte character are inserted right before the first piece ends at
        // 256 KiB, so the broken sequence straddles the boundary.
        cut.insert(256 * 1024 - 1, "\xe2\x82");
        QTest::newRow("character cut short at a piece end") << cut;
        // The file ends after two of the four bytes, so the last piece leaves a character
        // unfinished.
        QTest::newRow("ends in half a character") << mixed + QByteArray("\xf0\x9f");
    }
    void largeFilesReadInPiecesAsAtOnce()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("large.md"));
        writeBytes(file, bytes);
        // The event loop turns while the file is read.
        int turns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, &ticker, [&] { ++turns; });
        ticker.start(0);
        const Either<FileData> inPieces = await(FileService::readTextInPieces(file));
        ticker.stop();
        // More than two turns means the read yielded between pieces instead of blocking until the
        // end.
        QVERIFY(turns > 2);
        const Either<QString> atOnce = FileService::readText(file);
        // Both ways must give the same outcome, either the same text or the same error, even when
        // a character straddles a piece end.
        QCOMPARE(inPieces.isRight(), atOnce.isRight());
        if (atOnce.isRight())
            QVERIFY(inPieces.rightValue().text == atOnce.rightValue());
        else
            QCOMPARE(inPieces.leftValue(), atOnce.leftValue());
    }

    void refusesWhatIsNotADocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // In "caf\xe9\n" the byte 0xe9 at offset 3 starts a sequence that the newline breaks.
        QTest::newRow("invalid utf-8")
            << QStringLiteral("latin1.md") << QStringLiteral("not UTF-8 text (invalid byte at offset 3)");
        // The three-byte lead at offset 2 has only one continuation byte before the file ends.
        QTest::newRow("truncated sequence")
            << QStringLiteral("cut.md") << QStringLiteral("invalid byte at offset 2");
        // The three bytes encode a UTF-16 surrogate, which UTF-8 does not allow, so the error
        // points at the first byte.
        QTest::newRow("encoded surrogate")
            << QStringLiteral("surrogate.md") << QStringLiteral("invalid byte at offset 0");
        QTest::newRow("folder") << QStringLiteral("folder.md") << QStringLiteral("is a folder, not a file");
        QTest::newRow("unreadable") << QStringLiteral("secret.md") << QStringLiteral("Permission denied");
        QTest::newRow("fifo") << QStringLiteral("pipe.md") << QStringLiteral("is not a regular file");
        // A sparse file of 200 MiB, expected to be reported with one decimal place.
        QTest::newRow("too large") << QStringLiteral("huge.md") << QStringLiteral("is too large (200.0 MB)");
    }
    void refusesWhatIsNotADocument()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString file = path(name);
        if (name == QLatin1String("latin1.md")) {
            writeBytes(file, QByteArray("caf\xe9\n"));
        } else if (name == QLatin1String("cut.md")) {
            writeBytes(file, QByteArray("ab\xe2\x82"));
        } else if (name == QLatin1String("surrogate.md")) {
            writeBytes(file, QByteArray("\xed\xa0\x80"));
        } else if (name == QLatin1String("folder.md")) {
            QVERIFY(QDir().mkpath(file));
        } else if (name == QLatin1String("secret.md")) {
            // Root can read any file whatever its permission bits, so this row is skipped.
            if (geteuid() == 0)
                QSKIP("root reads every file");
            writeBytes(file, "# secret");
            // The owner may only write, so opening the file for reading fails with a permission
            // error.
            QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        } else if (name == QLatin1String("pipe.md")) {
            // Opening a FIFO for reading blocks until a writer shows up; the two-second check
            // below requires the service to refuse it without waiting.
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (name == QLatin1String("huge.md")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize extends the file with a hole, so it reports 200 MiB while holding almost no
            // data.
            QVERIFY(f.resize(200LL * 1024 * 1024)); // sparse: costs no disk
        }

        FileService service;
        QElapsedTimer clock;
        clock.start();
        auto result = await(service.loadFileFromPath(file));
        // Every refusal has to come back within two seconds, so no case may block or read 200 MB.
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(result.isLeft());
        QVERIFY2(result.leftValue().startsWith(QLatin1String("Failed to open file: ")),
                 qPrintable(result.leftValue()));
        QVERIFY2(result.leftValue().contains(reason), qPrintable(result.leftValue()));

        // The open dialog road reports the same.
        TestPlatform platform;
        // openFile is expected to take the path queued here as the dialog's answer, so both ways
        // reach the same file.
        platform.openAnswers.push_back(file);
        auto viaDialog = await(service.openFile());
        QVERIFY(viaDialog.isLeft());
        QCOMPARE(viaDialog.leftValue(), result.leftValue());
    }

    void missingFileIsNotFound()
    {
        FileService service;
        const QString missing = path(QStringLiteral("nowhere/missing.md"));
        auto result = await(service.loadFileFromPath(missing));
        QVERIFY(result.isLeft());
        // A missing parent folder also counts as not found, with this prefix and the path alone,
        // with no system reason added.
        QCOMPARE(result.leftValue(), QStringLiteral("File not found: ") + missing);
    }

    void openDialogAnswers()
    {
        TestPlatform platform;
        FileService service;
        const QString file = path(QStringLiteral("chosen.md"));
        writeBytes(file, "chosen");

        // A cancelled dialog is expected to succeed with empty text and no file, not to fail.
        platform.openAnswers.push_back(std::nullopt);
        auto cancelled = await(service.openFile());
        QVERIFY(cancelled.isRight());
        QCOMPARE(cancelled.rightValue().text, QString());
        QCOMPARE(cancelled.rightValue().file, std::nullopt);

        platform.openAnswers.push_back(file);
        auto opened = await(service.openFile());
        QVERIFY(opened.isRight());
        QCOMPARE(opened.rightValue().text, QStringLiteral("chosen"));
        QCOMPARE(opened.rightValue().file, std::optional<QString>(file));
    }

    void savesInPlaceAtomically()
    {
        const QString file = path(QStringLiteral("save.md"));
        writeBytes(file, "old content that is longer than the new one");
        // 0640 is set before saving, so the check below shows that the written file keeps the
        // mode.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));

        FileService service;
        // Without a format argument the text is expected as UTF-8 byte for byte, carriage returns
        // included.
        const QString text = QStringLiteral("new\r\ntext \u00e9\n");
        auto result = await(service.saveFile(file, text));
        QVERIFY(result.isRight());
        QCOMPARE(result.rightValue(), std::optional<QString>(file));
        QCOMPARE(readBytes(file), text.toUtf8()); // no BOM, line endings as given
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // 07777 masks off the file-type bits and leaves the permission, setuid, setgid and sticky
        // bits.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        // No temporary file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("save.md*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("save.md")});

        // A file that disappeared is created again.
        QVERIFY(QFile::remove(file));
        // With the target gone there is no mode to keep, and the save is still expected to create
        // the file.
        QVERIFY(await(service.saveFile(file, QStringLiteral("again"))).isRight());
        QCOMPARE(readBytes(file), QByteArray("again"));
    }

    void saveWithoutFileWritesNothing()
    {
        FileService service;
        // With no path there is nothing to write, and the save is expected to succeed with no file
        // rather than fail.
        auto result = await(service.saveFile(std::nullopt, QStringLiteral("x")));
        QVERIFY(result.isRight());
        QCOMPARE(result.rightValue(), std::nullopt);
    }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("read-only file") << QStringLiteral("readonly");
        QTest::newRow("vanished folder") << QStringLiteral("vanished");
        QTest::newRow("target is a folder") << QStringLiteral("folder");
        QTest::newRow("parent is a file") << QStringLiteral("parentfile");
    }
    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, situation);
        // Root ignores the read-only bit, so this row cannot fail when run as root.
        if (situation == QLatin1String("readonly") && geteuid() == 0)
            QSKIP("root writes everywhere");
        const QString folder = path(situation);
        // Each situation gets its own folder named after it, so the rows share no files.
        QVERIFY(QDir().mkpath(folder));
        QString file = folder + QStringLiteral("/doc.md");
        writeBytes(file, "precious");
        if (situation == QLatin1String("readonly")) {
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        } else if (situation == QLatin1String("vanished")) {
            QVERIFY(QDir(folder).removeRecursively());
        } else if (situation == QLatin1String("folder")) {
            // The target path is the folder itself, which cannot be replaced by a file.
            file = folder;
        } else if (situation == QLatin1String("parentfile")) {
            // doc.md is an ordinary file, so a path that uses it as a folder cannot be created.
            file = folder + QStringLiteral("/doc.md/inner.md");
        }

        FileService service;
        // Gives the owner full rights on the folder again when the scope ends, whether the test
        // passes or fails.
        auto unlock = qScopeGuard([&] {
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        auto result = await(service.saveFile(file, QStringLiteral("replacement")));
        QVERIFY(result.isLeft());
        QVERIFY2(result.leftValue().startsWith(QLatin1String("Failed to save file: ")),
                 qPrintable(result.leftValue()));
        QVERIFY(result.leftValue().size() > QStringLiteral("Failed to save file: ").size());
        // For "vanished", doc.md was deleted along with its folder, so there is nothing left to
        // compare.
        if (situation != QLatin1String("vanished"))
            QCOMPARE(readBytes(folder + QStringLiteral("/doc.md")), QByteArray("precious"));

        // Save as to the same place fails the same way.
        TestPlatform platform;
        platform.saveAnswers.push_back(file);
        // Save As with no current file, answered with the same path, has to give the exact same
        // message.
        auto saveAs = await(service.saveAsFile(std::nullopt, QStringLiteral("replacement")));
        QVERIFY(saveAs.isLeft());
        QCOMPARE(saveAs.leftValue(), result.leftValue());
    }

    void savesAWritableFileWhateverItsFolder_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<int>("fileMode");    // 0: no file yet
        QTest::addColumn<QString>("failure"); // empty: saved
        // The last two columns are the file's mode and the expected failure; 0 means no file
        // exists yet, and -1 means a link to /dev/full.
        QTest::newRow("writable folder: atomic") << true << 0640 << QString();
        QTest::newRow("read-only folder: in place") << false << 0640 << QString();
        QTest::newRow("read-only folder, write-only file") << false << 0200 << QString();
        QTest::newRow("read-only file, writable folder")
            << true << 0440 << QStringLiteral("Permission denied");
        QTest::newRow("read-only file, read-only folder")
            << false << 0440 << QStringLiteral("Permission denied");
        QTest::newRow("new file in a read-only folder") << false << 0 << QStringLiteral("Permission denied");
        // A full disk, written in place: /dev/full takes no byte, and no ordinary
        // user can replace it.
        QTest::newRow("read-only folder, disk full")
            << false << -1 << QStringLiteral("No space left on device");
    }
    void savesAWritableFileWhateverItsFolder()
    {
        QFETCH(bool, folderWritable);
        QFETCH(int, fileMode);
        QFETCH(QString, failure);
        // Acts as "nobody" when run as root and as the current user otherwise.
        const OrdinaryUser user;
        // Reachable by that user: the folders above are not the user's to write.
        QTemporaryDir top;
        // Search permission for others on the top folder lets the borrowed user reach the folder
        // inside it.
        QVERIFY(QFile::setPermissions(top.path(), QFile::permissions(top.path()) | QFileDevice::ExeOther));
        const QString folder = top.filePath(QStringLiteral("folder"));
        const QString file = folder + QStringLiteral("/doc.md");
        const QByteArray old = "old content, longer than the new one\n";
        QVERIFY(QDir().mkpath(folder));
        if (fileMode == -1) {
            // Writes to /dev/full always fail with "No space left on device", and a link to it
            // cannot be written in place.
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), file));
        } else if (fileMode != 0) {
            writeBytes(file, old);
            // The file belongs to the acting user. For a non-root run this is the user's own id,
            // which chown accepts.
            QCOMPARE(::chown(QFile::encodeName(file).constData(), user.uid, user.gid), 0);
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
        }
        if (folderWritable)
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), user.uid, user.gid), 0);
        // Mode 0755 on a folder the user owns lets the user create and rename entries in it; mode
        // 0555 lets no one but root do so.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderWritable ? 0755 : 0555), 0);
        // Restores 0755 at the end so the temporary folder and everything in it can be deleted.
        auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0755); });
        // The inode before saving, or 0 when there is no file yet.
        const struct stat before = statOf(file);

        FileService service;
        const QString text = QStringLiteral("new \u00e9\r\n");
        // Starts out as a success, so any failure below can only come from the save.
        Either<std::optional<QString>> result = Right{std::optional<QString>()};
        {
            // Only the save runs under the user's ids; the checks after the block run with the
            // original ids again.
            const ActingAs acting(user);
            result = await(service.saveFile(file, text));
        }
        // Hidden entries are listed too, so a temporary file left by a failed save shows up.
        const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!failure.isEmpty()) {
            QVERIFY(result.isLeft());
            QVERIFY2(result.leftValue().startsWith(QLatin1String("Failed to save file: ")) &&
                         result.leftValue().contains(failure),
                     qPrintable(result.leftValue()));
            if (fileMode == 0) {
                QCOMPARE(entries, QStringList());
            } else if (fileMode == -1) {
                QVERIFY(QFileInfo(file).isSymLink());
                // The link still leads to the character device, so nothing took its place.
                QVERIFY(S_ISCHR(statOf(file).st_mode));
            } else {
                QCOMPARE(entries, QStringList{QStringLiteral("doc.md")});
                QCOMPARE(readBytes(file), old);
            }
            return;
        }
        QVERIFY2(result.isRight(), qPrintable(result.isLeft() ? result.leftValue() : QString()));
        QCOMPARE(result.rightValue(), std::optional<QString>(file));
        QCOMPARE(readBytes(file), text.toUtf8());
        QCOMPARE(entries, QStringList{QStringLiteral("doc.md")}); // nothing left beside it
        const struct stat after = statOf(file);
        // The mode survives the save, 0640 or 0200, even for a file its owner cannot read.
        QCOMPARE(after.st_mode & 07777, mode_t(fileMode));
        QCOMPARE(after.st_uid, user.uid);
        QCOMPARE(after.st_gid, user.gid);
        // Atomic where the folder allows a new file, in place only where it does not.
        QCOMPARE(after.st_ino != before.st_ino, folderWritable);
    }

    // A file's line breaks (by its first one) and byte-order mark come back on
    // save, around text the editor holds with line feeds only.
    void savesInTheFormatItRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("saved"); // after "x" is typed at the start
        const QByteArray bom("\xef\xbb\xbf");
        QTest::newRow("lf") << QByteArray("a\nb\n") << QByteArray("xa\nb\n");
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QByteArray("xa\r\nb\r\n");
        QTest::newRow("bom and crlf") << bom + "a\r\nb\r\n" << bom + "xa\r\nb\r\n";
        QTest::newRow("bom and lf") << bom + "a\nb" << bom + "xa\nb";
        // The first break decides the form: it is CRLF here, so the lone LF after b is written as
        // CRLF as well.
        QTest::newRow("mixed, crlf first") << QByteArray("a\r\nb\nc\r\n") << QByteArray("xa\r\nb\r\nc\r\n");
        QTest::newRow("mixed, lf first") << QByteArray("a\nb\r\nc") << QByteArray("xa\nb\nc");
        // A lone CR first is not CRLF, so every break is written as LF.
        QTest::newRow("lone cr first") << QByteArray("a\rb\r\n") << QByteArray("xa\nb\n");
        QTest::newRow("no line break") << QByteArray("abc") << QByteArray("xabc");
        // A file holding only the mark keeps it in front of the new text.
        QTest::newRow("only bom") << bom << bom + "x";
        QTest::newRow("empty") << QByteArray() << QByteArray("x");
    }
    void savesInTheFormatItRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, saved);
        const QString file = path(QStringLiteral("format.md"));
        writeBytes(file, bytes);
        FileService service;
        auto read = await(service.loadFileFromPath(file));
        QVERIFY(read.isRight());
        // As the editor holds it.
        const QString text = QStringLiteral("x") + textops::normalizeLineBreaks(read.rightValue().text);
        QVERIFY(!text.contains(QLatin1Char('\r')));
        // Passing back the format from the read restores the line breaks and the byte-order mark
        // on save.
        QVERIFY(await(service.saveFile(file, text, read.rightValue().format)).isRight());
        QCOMPARE(readBytes(file), saved);

        // Save As writes the same form elsewhere; in place, the same way.
        TestPlatform platform;
        const QString other = path(QStringLiteral("format-copy.md"));
        platform.saveAnswers.push_back(other);
        QVERIFY(await(service.saveAsFile(file, text, read.rightValue().format)).isRight());
        QCOMPARE(readBytes(other), saved);
        const QString inPlace = path(QStringLiteral("format-in-place.md"));
        // writeTextAtomically with the same format writes the same bytes, with no dialog involved.
        QVERIFY(FileService::writeTextAtomically(inPlace, text, read.rightValue().format).isRight());
        QCOMPARE(readBytes(inPlace), saved);
        // A new document's form: line feeds, no mark.
        QVERIFY(FileService::writeTextAtomically(inPlace, text).isRight());
        QCOMPARE(readBytes(inPlace), text.toUtf8());
    }

    // Every failure names the file and gives the system's reason in words.
    void failuresNameTheFileAndTheSystemsReason_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unreadable file")
            << QStringLiteral("unreadable") << QStringLiteral("Failed to open file: ")
            << QStringLiteral("Permission denied");
        QTest::newRow("read-only file")
            << QStringLiteral("readonly") << QStringLiteral("Failed to save file: ")
            << QStringLiteral("Permission denied");
        // The disk takes part of the file and then no more.
        QTest::newRow("file size limit reached")
            << QStringLiteral("sizelimit") << QStringLiteral("Failed to save file: ")
            << QStringLiteral("File too large");
        QTest::newRow("disk full") << QStringLiteral("full") << QStringLiteral("Failed to save file: ")
                                   << QStringLiteral("No space left on device");
    }
    void failuresNameTheFileAndTheSystemsReason()
    {
        QFETCH(QString, situation);
        QFETCH(QString, prefix);
        QFETCH(QString, reason);
        const OrdinaryUser user;
        QTemporaryDir top;
        QVERIFY(QFile::setPermissions(top.path(), QFile::permissions(top.path()) | QFileDevice::ExeOther));
        QString folder = top.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(folder));
        // The acting user owns the folder, so the save can create files inside it.
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), user.uid, user.gid), 0);
        // The guard is set up before mounting, so a mounted tmpfs is detached even when a check
        // below fails.
        auto unmount = qScopeGuard([&] {
            if (situation == QLatin1String("full"))
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        });
        // A tmpfs of 64 KiB over the folder cannot hold the 200 KiB text. Mounting needs
        // privileges, so the row is skipped elsewhere.
        if (situation == QLatin1String("full") &&
            ::mount("quillory-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no small file system can be mounted here");
        const QString file = folder + QStringLiteral("/doc.md");
        const QByteArray old = "precious\n";
        writeBytes(file, old);
        QCOMPARE(::chown(QFile::encodeName(file).constData(), user.uid, user.gid), 0);
        // 0200 is write-only (unreadable), 0400 is read-only, and every other situation gets 0600.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), situation == QLatin1String("unreadable") ? 0200
                                                              : situation == QLatin1String("readonly")
                                                                  ? 0400
                                                                  : 0600),
                 0);
        // Larger than what the disk or the limit lets through.
        const QString text(200 * 1024, QLatin1Char('x'));

        FileService service;
        Either<std::optional<QString>> saved = Right{std::optional<QString>()};
        Either<FileData> opened = Right{FileData{}};
        {
            const ActingAs acting(user);
            if (prefix.startsWith(QLatin1String("Failed to open"))) {
                opened = await(service.loadFileFromPath(file));
            } else if (situation == QLatin1String("sizelimit")) {
                // Going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default;
                // ignoring it makes the write fail with EFBIG instead.
                const auto previous = std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit = {};
                QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
                // The soft limit drops to 64 KiB and the hard limit stays, so the old soft limit
                // can be set back afterwards.
                const rlimit small = {64 * 1024, limit.rlim_max};
                QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
                saved = await(service.saveFile(file, text));
                QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
                std::signal(SIGXFSZ, previous);
            } else {
                saved = await(service.saveFile(file, text));
            }
        }
        // The message comes from whichever side failed; if neither did, the empty message fails
        // the prefix check.
        const QString message = opened.isLeft()  ? opened.leftValue()
                                : saved.isLeft() ? saved.leftValue()
                                                 : QString();
        QVERIFY2(message.startsWith(prefix), qPrintable(message));
        // The path must appear in double quotes.
        QVERIFY2(message.contains(QLatin1Char('"') + file + QLatin1Char('"')), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("Unknown error")), qPrintable(message));
        // Nothing half-written is left in place of the file or beside it.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readBytes(file), old);
        // No temporary or partly written file is left beside the target.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("doc.md")});
    }

    // The file written in place of the old one takes over its owner and group.
    void savingKeepsOwnerAndGroup_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("groupName");
        QTest::newRow("the writer's own file, another group")
            << QStringLiteral("root") << QStringLiteral("daemon");
        QTest::newRow("another user's file") << QStringLiteral("nobody") << QStringLiteral("daemon");
    }
    void savingKeepsOwnerAndGroup()
    {
        QFETCH(QString, owner);
        QFETCH(QString, groupName);
        // Giving a file to another user or group takes root.
        if (geteuid() != 0)
            QSKIP("only root may give a file to another user or group");
        const passwd *user = getpwnam(qPrintable(owner));
        const group *grp = getgrnam(qPrintable(groupName));
        QVERIFY(user && grp);
        const uid_t uid = user->pw_uid;
        const gid_t gid = grp->gr_gid;
        const QString file = path(QStringLiteral("owned.md"));
        writeBytes(file, "old\n");
        QCOMPARE(::chown(QFile::encodeName(file).constData(), uid, gid), 0);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        const struct stat before = statOf(file);

        FileService service;
        QVERIFY(await(service.saveFile(file, QStringLiteral("new\n"))).isRight());
        const struct stat after = statOf(file);
        QCOMPARE(readBytes(file), QByteArray("new\n"));
        // A different inode means a new file took the old one's place, and it still has to carry
        // the old owner, group and mode.
        QVERIFY(after.st_ino != before.st_ino); // replaced, not rewritten
        QCOMPARE(after.st_uid, uid);
        QCOMPARE(after.st_gid, gid);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
    }

    void saveAsSuggestsAndWritesTheChosenPath_data()
    {
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<QString>("suggestion");
        // An untitled document, and a path with no file name such as "/", are both expected to
        // suggest document.md.
        QTest::newRow("untitled") << std::optional<QString>() << QStringLiteral("document.md");
        QTest::newRow("open file") << std::optional<QString>(QStringLiteral("/notes/today.md"))
                                   << QStringLiteral("today.md");
        QTest::newRow("no segments") << std::optional<QString>(QStringLiteral("/"))
                                     << QStringLiteral("document.md");
    }
    void saveAsSuggestsAndWritesTheChosenPath()
    {
        QFETCH(std::optional<QString>, current);
        QFETCH(QString, suggestion);
        TestPlatform platform;
        FileService service;

        platform.saveAnswers.push_back(std::nullopt);
        auto cancelled = await(service.saveAsFile(current, QStringLiteral("text")));
        QVERIFY(cancelled.isRight());
        QCOMPARE(cancelled.rightValue(), std::nullopt);
        // Only the cancelled call has run so far, so the dialog has been shown exactly one
        // suggestion.
        QCOMPARE(platform.saveSuggestions, QStringList{suggestion});

        const QString chosen = path(QStringLiteral("no-extension"));
        platform.saveAnswers.push_back(chosen);
        auto saved = await(service.saveAsFile(current, QStringLiteral("text")));
        QVERIFY(saved.isRight());
        QCOMPARE(saved.rightValue(), std::optional<QString>(chosen));
        QCOMPARE(readBytes(chosen), QByteArray("text"));
        // A path chosen without an extension is written as given, with no ".md" added.
        QVERIFY(!QFile::exists(chosen + QStringLiteral(".md")));
    }

    void savingThroughASymlinkKeepsTheLink()
    {
        const QString target = path(QStringLiteral("real.md"));
        const QString link = path(QStringLiteral("link.md"));
        writeBytes(target, "old");
        // QFile::link creates a symbolic link here.
        QVERIFY(QFile::link(target, link));
        FileService service;
        QVERIFY(await(service.saveFile(link, QStringLiteral("new"))).isRight());
        // After saving, the link is still a link and the new text lands in its target.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readBytes(target), QByteArray("new"));
    }

    void foldAsyncRunsExactlyOneSide()
    {
        Either<int> right = Right{7};
        Either<int> left = Left{QStringLiteral("bad")};
        QStringList calls;
        auto onLeft = [&](const QString &m) -> QCoro::Task<QString> {
            calls << QStringLiteral("left:") + m;
            co_return m;
        };
        auto onRight = [&](const int &v) -> QCoro::Task<QString> {
            calls << QStringLiteral("right:%1").arg(v);
            co_return QString::number(v);
        };
        // waitFor runs the coroutine to its end; a Right value calls only onRight.
        QCOMPARE(QCoro::waitFor(right.foldAsync(onLeft, onRight)), QStringLiteral("7"));
        QCOMPARE(QCoro::waitFor(left.foldAsync(onLeft, onRight)), QStringLiteral("bad"));
        // The calls in this order and number show that each fold ran exactly one handler.
        QCOMPARE(calls, (QStringList{QStringLiteral("right:7"), QStringLiteral("left:bad")}));
    }

    void killedWriterLeavesOldOrNewContent()
    {
        const QString file = path(QStringLiteral("killed.md"));
        // 4 MiB of 'o', the same size as the writer's contents, so every intact version is 4 MiB
        // long.
        writeBytes(file, QByteArray(4 * 1024 * 1024, 'o'));
        // Six rounds with kill delays of 150, 187, and so on up to 335 ms, to hit different points
        // of the write loop.
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            // The test binary starts itself as the writer through the --writer branch of main.
            writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), file});
            QVERIFY(writer.waitForStarted());
            QTest::qWait(150 + round * 37);
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
            // A crash exit shows the kill ended the writer, not a failed write returning 2.
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const QByteArray content = readBytes(file);
            QCOMPARE(content.size(), 4 * 1024 * 1024);
            const char c = content.at(0);
            QVERIFY(c == 'o' || c == 'a' || c == 'b');
            // Every byte must equal the first, so the file is wholly the old content, a or b,
            // never a mix and never shorter.
            QCOMPARE(content.count(c), content.size());
        }
    }
};

int main(int argc, char **argv)
{
    // With exactly these arguments the process is only the writer: no application object and no
    // tests.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    // Built after the writer check, so the child writer never creates an application object.
    QApplication app(argc, argv);
    TestFileService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileservice.moc"
