// SPDX-License-Identifier: MIT
#include "theme/themeservice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quillory;

// Registers std::optional<QSizeF> with the meta-type system so it can serve as a data column for
// QTest::addColumn and QFETCH in readsGiveDefaultsOrValues.
Q_DECLARE_METATYPE(std::optional<QSizeF>)

class TestThemeService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // The path the tests expect ThemeService to use, built from the temporary home; location()
    // checks that ThemeService::filePath() agrees with it.
    QString settingsPath() const { return m_home.path() + QStringLiteral("/.quillory/quillory.json"); }
    void writeSettings(const QByteArray &bytes)
    {
        // The folder is made first so the open below can succeed on a freshly wiped home.
        QDir().mkpath(m_home.path() + QStringLiteral("/.quillory"));
        QFile f(settingsPath());
        // A failed open records the failure and returns from this helper only.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readSettings() const
    {
        QFile f(settingsPath());
        // A file that cannot be opened reads as an empty array, so a missing file and an empty
        // file compare the same here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Runs before every test: each gets a new, empty home, since the previous test may have left
    // files, pipes, links or a folder of its own there.
    void init()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // removeRecursively removes the folder itself too, hence the mkpath right after.
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        // The service is one instance shared by every test, so what it recorded about an
        // unreadable file is cleared before the next test.
        ThemeService::instance().forgetUnreadableFile();
    }

    void location()
    {
        QCOMPARE(ThemeService::filePath(), m_home.path() + QStringLiteral("/.quillory/quillory.json"));
        // Unset HOME stays unset only until the next init() sets it again.
        qunsetenv("HOME");
        // With no HOME the path falls back to one relative to the current folder.
        QCOMPARE(ThemeService::filePath(), QStringLiteral("./.quillory/quillory.json"));
    }

    void readsGiveDefaultsOrValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<std::optional<QSizeF>>("size");
        const std::optional<QSizeF> none;
        // Only whole-word "dark", in any case, gives Dark; a non-object root, broken JSON, bad
        // UTF-8 and a wrong type all give Light.
        QTest::newRow("no file") << QByteArray() << false << none;
        QTest::newRow("empty file") << QByteArray("") << false << none;
        QTest::newRow("dark") << QByteArray("{\"theme\":\"dark\"}") << true << none;
        QTest::newRow("DARK capitals") << QByteArray("{\"theme\":\"DARK\"}") << true << none;
        QTest::newRow("longer word") << QByteArray("{\"theme\":\"darker\"}") << false << none;
        QTest::newRow("number theme") << QByteArray("{\"theme\":1}") << false << none;
        QTest::newRow("array") << QByteArray("[\"dark\"]") << false << none;
        QTest::newRow("invalid json") << QByteArray("{\"theme\":\"dark\"") << false << none;
        QTest::newRow("invalid utf-8") << QByteArray("{\"theme\":\"d\xff\xfe\"}") << false << none;
        // A size is read only when both width and height are positive numbers; a zero, a negative,
        // a string or a missing member gives no size.
        QTest::newRow("integer size") << QByteArray("{\"window\":{\"width\":800,\"height\":600}}") << false
                                      << std::optional<QSizeF>(QSizeF(800, 600));
        QTest::newRow("fractional size") << QByteArray("{\"window\":{\"width\":800.5,\"height\":600.25}}")
                                         << false << std::optional<QSizeF>(QSizeF(800.5, 600.25));
        QTest::newRow("zero width") << QByteArray("{\"window\":{\"width\":0,\"height\":600}}") << false
                                    << none;
        QTest::newRow("negative height")
            << QByteArray("{\"window\":{\"width\":800,\"height\":-1}}") << false << none;
        QTest::newRow("string size") << QByteArray("{\"window\":{\"width\":\"800\",\"height\":600}}") << false
                                     << none;
        QTest::newRow("missing height") << QByteArray("{\"window\":{\"width\":800}}") << false << none;
        // A wrong window member does not stop the theme from being read.
        QTest::newRow("window not object")
            << QByteArray("{\"theme\":\"dark\",\"window\":[800,600]}") << true << none;
        QTest::newRow("deep nesting") << QByteArray(200000, '[') << false << none;
    }

    void readsGiveDefaultsOrValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, dark);
        QFETCH(std::optional<QSizeF>, size);
        // The "no file" row writes nothing at all, while "empty file" writes zero bytes; both must
        // give the defaults.
        if (QByteArray(QTest::currentDataTag()) != "no file")
            writeSettings(content);
        const auto &service = ThemeService::instance();
        // Compared as a bool, so this only tells Dark from anything else.
        QCOMPARE(service.loadThemeNow() == ThemeMode::Dark, dark);
        QCOMPARE(service.loadWindowSizeNow(), size);
    }

    void directoryInPlaceOfFile()
    {
        // Makes a folder named quillory.json, so the settings file can be neither opened nor
        // replaced.
        QVERIFY(QDir().mkpath(settingsPath()));
        QCOMPARE(ThemeService::instance().loadThemeNow(), ThemeMode::Light);
        ThemeService::instance().saveThemeNow(ThemeMode::Dark); // fails silently
        ThemeService::instance().saveWindowSizeNow(QSizeF(800, 600));
        QVERIFY(QFileInfo(settingsPath()).isDir());
        // The failed rename leaves no temporary file behind.
        QCOMPARE(QDir(m_home.path() + QStringLiteral("/.quillory"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("quillory.json")});
    }

    void hugeFileIsIgnored()
    {
        QByteArray big = "{\"theme\":\"dark\",\"pad\":\"";
        // 50 * 1024 * 1024 = 52,428,800 bytes of padding; the file is ignored by size although it
        // names the dark theme.
        big += QByteArray(50 * 1024 * 1024, 'x');
        big += "\"}";
        writeSettings(big);
        QCOMPARE(ThemeService::instance().loadThemeNow(), ThemeMode::Light);
        QVERIFY(!ThemeService::instance().loadWindowSizeNow());
    }

    // Files the app did not write the way it writes them. Nothing crashes or hangs,
    // nothing outside the settings is written through a link, and a settings file
    // that could not be read is never replaced by one that lost what it held.
    void hostileFiles_data()
    {
        QTest::addColumn<QString>("shape");
        // Each shape sets up one kind of hostile file; the first four rows are readable and get
        // rewritten, while the last three cannot be read and must stay byte for byte as they were.
        QTest::addColumn<bool>("replaced"); // the settings end up as the app wrote them
        QTest::newRow("deep nesting") << u"deep"_qs << true;
        QTest::newRow("deep nesting in a string is text") << u"deep string"_qs << true;
        QTest::newRow("temporary name is a pipe") << u"fifo tmp"_qs << true;
        QTest::newRow("temporary name is a link") << u"link tmp"_qs << true;
        QTest::newRow("no read permission") << u"mode 000"_qs << false;
        QTest::newRow("over 1 MB") << u"big"_qs << false;
        QTest::newRow("pipe in place of the file") << u"fifo"_qs << false;
    }

    void hostileFiles()
    {
        QFETCH(QString, shape);
        QFETCH(bool, replaced);
        const QString dir = m_home.path() + u"/.quillory"_qs;
        const QString tmp = settingsPath() + u".tmp"_qs;
        const QString outside = m_home.path() + u"/outside.txt"_qs;
        QVERIFY(QDir().mkpath(dir));
        QByteArray before = "{\"theme\":\"dark\",\"kept\":1}";
        if (shape == u"deep") {
            // 100000 '[' and as many ']' is valid JSON nested too deep to read, so the file is
            // replaced and the theme read back is Light.
            before = "{\"theme\":\"dark\",\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
        } else if (shape == u"deep string") {
            // The brackets, the escaped quote and the brace all sit inside a string, so the file
            // stays readable and Dark survives.
            before = "{\"theme\":\"dark\",\"x\":\"" + QByteArray(100000, '[') + "\\\"{\"}";
        } else if (shape == u"big") {
            // 1100 * 1024 = 1,126,400 bytes of padding puts the file over 1 MB (1,048,576 bytes).
            before = "{\"theme\":\"dark\",\"pad\":\"" + QByteArray(1100 * 1024, 'x') + "\"}";
        }
        if (shape == u"fifo") {
            // A named pipe in place of the file; under POSIX, a plain open of it for reading waits
            // for a writer.
            QCOMPARE(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);
        } else {
            writeSettings(before);
        }
        if (shape == u"fifo tmp") {
            // A pipe at the temporary name, which the save must neither write into nor block on.
            QCOMPARE(::mkfifo(QFile::encodeName(tmp).constData(), 0600), 0);
        } else if (shape == u"link tmp") {
            QFile target(outside);
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write("not the settings");
            target.close();
            // A link at the temporary name pointing outside the settings; its target must keep its
            // text.
            QVERIFY(QFile::link(outside, tmp));
        } else if (shape == u"mode 000") {
            QVERIFY(QFile::setPermissions(settingsPath(), QFileDevice::Permissions()));
            QFile probe(settingsPath());
            // A user who can still open the file cannot show this case, so the row is skipped.
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("this user reads files whatever their permissions");
        }

        auto &service = ThemeService::instance();
        // Loads the theme and saves it back, so a replaced file keeps Dark unless it was
        // unreadable.
        const ThemeMode theme = service.loadThemeNow();
        service.saveWindowSizeNow(QSizeF(900, 700));
        service.saveThemeNow(theme);

        const QFileInfo settings(settingsPath());
        if (replaced) {
            // A replaced file must be a regular file, never the link or the pipe.
            QVERIFY(settings.isFile() && !settings.isSymLink());
            QCOMPARE(service.loadWindowSizeNow(), std::optional<QSizeF>(QSizeF(900, 700)));
            // Only what holds no member nested too deep is read.
            QCOMPARE(service.loadThemeNow(), shape == u"deep" ? ThemeMode::Light : ThemeMode::Dark);
        } else if (shape == u"fifo") {
            QCOMPARE(settings.isFile(), false);
            QVERIFY(settings.exists());
        } else {
            // Owner read and write are given back so readSettings can open a mode-000 file; then
            // the bytes must equal `before`.
            QVERIFY(QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(readSettings(), before);
        }
        if (shape == u"link tmp") {
            QVERIFY(QFileInfo(tmp).isSymLink());
            QFile target(outside);
            QVERIFY(target.open(QIODevice::ReadOnly));
            QCOMPARE(target.readAll(), QByteArray("not the settings"));
        }
        if (shape == u"fifo tmp")
            QVERIFY(!QFileInfo(tmp).isFile() && QFileInfo(tmp).exists());
        // No temporary file of the app's own is left behind.
        QStringList expected{u"quillory.json"_qs};
        // The pipe or link placed at the temporary name stays; any other entry would be a leftover
        // of the save.
        if (shape.endsWith(u" tmp"))
            expected << u"quillory.json.tmp"_qs;
        // QDir::System lists pipes and links too, and sorting by name fixes the order.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                                     QDir::Name),
                 expected);
    }

    void writesCompactJsonInReadOrder()
    {
        auto &service = ThemeService::instance();
        service.saveThemeNow(ThemeMode::Dark);
        service.saveWindowSizeNow(QSizeF(1280, 720));
        // Compact JSON, members in the order they were first saved, sizes written with a fraction
        // (1280 as 1280.0).
        QCOMPARE(readSettings(),
                 QByteArray("{\"theme\":\"dark\",\"window\":{\"width\":1280.0,\"height\":720.0}}"));
        service.saveThemeNow(ThemeMode::Light);
        // Saving the theme again changes it in place without moving it behind window.
        QCOMPARE(readSettings(),
                 QByteArray("{\"theme\":\"light\",\"window\":{\"width\":1280.0,\"height\":720.0}}"));
        QVERIFY(!QFile::exists(settingsPath() + QStringLiteral(".tmp")));
    }

    void otherMembersSurviveInPlace()
    {
        writeSettings(
            "{\"extra\":{\"a\":[1,2]},\"window\":{\"width\":5,\"height\":6,\"zoom\":2},\"last\":true}");
        auto &service = ThemeService::instance();
        service.saveThemeNow(ThemeMode::Dark);
        service.saveWindowSizeNow(QSizeF(800, 600));
        // Top-level members keep their order and theme is appended last; window is written anew,
        // so its zoom member is not kept.
        QCOMPARE(readSettings(), QByteArray("{\"extra\":{\"a\":[1,2]},\"window\":{\"width\":800.0,\"height\":"
                                            "600.0},\"last\":true,\"theme\":\"dark\"}"));
    }

    void unreadableContentIsReplaced()
    {
        writeSettings("[1,2,3]");
        ThemeService::instance().saveThemeNow(ThemeMode::Dark);
        // A root that is not an object is replaced by an object holding only the theme.
        QCOMPARE(readSettings(), QByteArray("{\"theme\":\"dark\"}"));
    }

    void toggleTwiceRoundTrips()
    {
        auto &service = ThemeService::instance();
        service.saveThemeNow(ThemeMode::Dark);
        QCOMPARE(service.loadThemeNow(), ThemeMode::Dark);
        service.saveThemeNow(ThemeMode::Light);
        QCOMPARE(service.loadThemeNow(), ThemeMode::Light);
    }

    void overlappingSavesKeepBothChanges()
    {
        // Started together, as a theme toggle during a window-size save.
        auto &service = ThemeService::instance();
        // Both saves start before either is awaited; each must read the other's change rather than
        // overwrite it.
        auto a = service.saveWindowSize(QSizeF(900, 700));
        auto b = service.saveTheme(ThemeMode::Dark);
        // waitFor runs an event loop until the task completes.
        QCoro::waitFor(std::move(a));
        QCoro::waitFor(std::move(b));
        QCOMPARE(service.loadThemeNow(), ThemeMode::Dark);
        QCOMPARE(service.loadWindowSizeNow(), std::optional<QSizeF>(QSizeF(900, 700)));
    }

    void unwritableFolderIsSilent()
    {
        // A plain file where the settings folder should be: the folder cannot be made.
        QFile blocker(m_home.path() + QStringLiteral("/.quillory"));
        // A plain file named .quillory keeps the folder from being made; the save fails without an
        // error and the load still gives Light.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ThemeService::instance().saveThemeNow(ThemeMode::Dark);
        QCOMPARE(ThemeService::instance().loadThemeNow(), ThemeMode::Light);
    }
};

// GUI-less main: the service needs no widgets, only a core application.
QTEST_GUILESS_MAIN(TestThemeService)
#include "tst_themeservice.moc"
