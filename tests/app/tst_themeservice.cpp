// SPDX-License-Identifier: MIT
#include "app/themeservice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillory;

// Registers std::optional<QSizeF> with Qt's meta-type system so that it can be a column of the
// data-driven test below and be read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<QSizeF>)

class TestThemeService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    QString settingsPath() const { return m_home.path() + QStringLiteral("/.quillory/quillory.json"); }
    void writeSettings(const QByteArray &bytes)
    {
        // QFile does not create missing folders, so the folder is made first; if the open fails,
        // QVERIFY records the failure and returns from this helper only.
        QDir().mkpath(m_home.path() + QStringLiteral("/.quillory"));
        QFile f(settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readSettings() const
    {
        QFile f(settingsPath());
        // A missing or unreadable file reads as an empty array, so the byte comparisons fail
        // instead of the test stopping.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Runs before every test. It points HOME at the temporary directory and empties that
    // directory, so each test starts with no settings file and filePath() follows the new HOME. It
    // also sets HOME again after the location test has unset it.
    void init()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
    }

    void location()
    {
        QCOMPARE(ThemeService::filePath(), m_home.path() + QStringLiteral("/.quillory/quillory.json"));
        qunsetenv("HOME");
        // With HOME unset, the path falls back to a folder relative to the current directory.
        QCOMPARE(ThemeService::filePath(), QStringLiteral("./.quillory/quillory.json"));
    }

    // The rows fix these read rules. The theme word ignores case but must match whole. A theme
    // that is not a string, a top level that is not an object, malformed JSON and bytes that are
    // not UTF-8 all read as Light. A size needs both members, each a number above zero, and
    // fractions are kept. A bad window member does not spoil the theme. 200000 open brackets must
    // give defaults rather than crash.
    void readsGiveDefaultsOrValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<std::optional<QSizeF>>("size");
        const std::optional<QSizeF> none;
        QTest::newRow("no file") << QByteArray() << false << none;
        QTest::newRow("empty file") << QByteArray("") << false << none;
        QTest::newRow("dark") << QByteArray("{\"theme\":\"dark\"}") << true << none;
        QTest::newRow("DARK capitals") << QByteArray("{\"theme\":\"DARK\"}") << true << none;
        QTest::newRow("longer word") << QByteArray("{\"theme\":\"darker\"}") << false << none;
        QTest::newRow("number theme") << QByteArray("{\"theme\":1}") << false << none;
        QTest::newRow("array") << QByteArray("[\"dark\"]") << false << none;
        QTest::newRow("invalid json") << QByteArray("{\"theme\":\"dark\"") << false << none;
        QTest::newRow("invalid utf-8") << QByteArray("{\"theme\":\"d\xff\xfe\"}") << false << none;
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
        QTest::newRow("window not object")
            << QByteArray("{\"theme\":\"dark\",\"window\":[800,600]}") << true << none;
        QTest::newRow("deep nesting") << QByteArray(200000, '[') << false << none;
    }

    void readsGiveDefaultsOrValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, dark);
        QFETCH(std::optional<QSizeF>, size);
        // The "no file" row writes nothing, so the file is absent; "empty file" writes a file of
        // zero bytes.
        if (QByteArray(QTest::currentDataTag()) != "no file")
            writeSettings(content);
        // One instance serves every row, so the rows can only pass if each *Now load reads the
        // file afresh.
        const auto &service = ThemeService::instance();
        QCOMPARE(service.loadThemeNow() == ThemeMode::Dark, dark);
        QCOMPARE(service.loadWindowSizeNow(), size);
    }

    // With a directory at the settings path, a load gives Light and both saves return quietly. The
    // directory survives, and it stays the folder's only entry.
    void directoryInPlaceOfFile()
    {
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
        // A valid dark theme padded to over 50 MiB must be ignored as a whole. Both loads then
        // give defaults: Light, and no window size.
        QByteArray big = "{\"theme\":\"dark\",\"pad\":\"";
        big += QByteArray(50 * 1024 * 1024, 'x');
        big += "\"}";
        writeSettings(big);
        QCOMPARE(ThemeService::instance().loadThemeNow(), ThemeMode::Light);
        QVERIFY(!ThemeService::instance().loadWindowSizeNow());
    }

    // Saves write compact JSON with the theme before the window and sizes as doubles (1280 becomes
    // 1280.0). A later theme save keeps the stored size, and no ".tmp" file is left after any
    // save.
    void writesCompactJsonInReadOrder()
    {
        auto &service = ThemeService::instance();
        service.saveThemeNow(ThemeMode::Dark);
        service.saveWindowSizeNow(QSizeF(1280, 720));
        QCOMPARE(readSettings(),
                 QByteArray("{\"theme\":\"dark\",\"window\":{\"width\":1280.0,\"height\":720.0}}"));
        service.saveThemeNow(ThemeMode::Light);
        QCOMPARE(readSettings(),
                 QByteArray("{\"theme\":\"light\",\"window\":{\"width\":1280.0,\"height\":720.0}}"));
        QVERIFY(!QFile::exists(settingsPath() + QStringLiteral(".tmp")));
    }

    // Unknown members keep their place and value. Known members are updated where they stand, and
    // the missing theme is appended last. The window object is rewritten with only width and
    // height, so its "zoom" member is gone.
    void otherMembersSurviveInPlace()
    {
        writeSettings(
            "{\"extra\":{\"a\":[1,2]},\"window\":{\"width\":5,\"height\":6,\"zoom\":2},\"last\":true}");
        auto &service = ThemeService::instance();
        service.saveThemeNow(ThemeMode::Dark);
        service.saveWindowSizeNow(QSizeF(800, 600));
        QCOMPARE(readSettings(), QByteArray("{\"extra\":{\"a\":[1,2]},\"window\":{\"width\":800.0,\"height\":"
                                            "600.0},\"last\":true,\"theme\":\"dark\"}"));
    }

    // When the top level is not an object, a save replaces the whole file with an object that
    // holds only what was saved.
    void unreadableContentIsReplaced()
    {
        writeSettings("[1,2,3]");
        ThemeService::instance().saveThemeNow(ThemeMode::Dark);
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
        // Both tasks start before either is awaited. The test passes only if the second save does
        // not overwrite the first with content read before the first was written.
        auto a = service.saveWindowSize(QSizeF(900, 700));
        auto b = service.saveTheme(ThemeMode::Dark);
        QCoro::waitFor(std::move(a));
        QCoro::waitFor(std::move(b));
        QCOMPARE(service.loadThemeNow(), ThemeMode::Dark);
        QCOMPARE(service.loadWindowSizeNow(), std::optional<QSizeF>(QSizeF(900, 700)));
    }

    void unwritableFolderIsSilent()
    {
        // A plain file where the settings folder should be: the folder cannot be made.
        QFile blocker(m_home.path() + QStringLiteral("/.quillory"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ThemeService::instance().saveThemeNow(ThemeMode::Dark);
        QCOMPARE(ThemeService::instance().loadThemeNow(), ThemeMode::Light);
    }
};

// QTEST_GUILESS_MAIN is enough here, because the service needs only a core application.
QTEST_GUILESS_MAIN(TestThemeService)
#include "tst_themeservice.moc"
