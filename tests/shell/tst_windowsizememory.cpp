// SPDX-License-Identifier: MIT
#include "shell/markdowneditorscreenstate.h"
#include "shell/windowsizememory.h"
#include "theme/themeservice.h"
#include "window/appwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace quillory;

// Lets std::optional<QSizeF> be a QTest data column.
Q_DECLARE_METATYPE(std::optional<QSizeF>)

class TestWindowSizeMemory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    QString settingsPath() const { return m_home.path() + QStringLiteral("/.quillory/quillory.json"); }
    // Empty when the file cannot be opened, so a missing file fails the byte comparisons.
    QByteArray readSettings() const
    {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        // Runs before each test: HOME points at the temporary folder and the settings file is
        // removed, so each test starts with nothing stored.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QFile::remove(settingsPath());
    }

    void aStreamOfResizesWritesOnceAfterTheLast()
    {
        AppWindow window;
        window.resize(1024, 576);
        // The window is sized before the page is built, and start() runs before show().
        auto *screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, &window);
        window.setPage(screen);
        screen->start();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        // Six resizes, 700 to 800 by 20, each 100 ms apart; the file must not appear during the
        // stream, so the write waits for a longer pause.
        for (int w = 700; w <= 800; w += 20) {
            window.resize(w, 500);
            QTest::qWait(100);
            QVERIFY2(!QFile::exists(settingsPath()), "written before the user stopped resizing");
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsPath()), 2000);
        // Only the last size, 800 by 500, is written, as doubles.
        QCOMPARE(readSettings(), QByteArray("{\"window\":{\"width\":800.0,\"height\":500.0}}"));

        // The same size again is not written again.
        QFile::remove(settingsPath());
        // Going away and back to 800 by 500 ends on the size already saved, so nothing is written
        // even after 700 ms.
        window.resize(790, 500);
        window.resize(800, 500);
        QTest::qWait(700);
        QVERIFY(!QFile::exists(settingsPath()));

        // A new size is.
        window.resize(640, 480);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsPath()), 2000);
        // The stored size reads back as the new 640 by 480.
        QCOMPARE(ThemeService::instance().loadWindowSizeNow(), std::optional<QSizeF>(QSizeF(640, 480)));
    }

    void quitWritesTheCurrentSizeWhenNothingIsStored()
    {
        AppWindow window;
        window.resize(900, 600);
        auto *screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, &window);
        window.setPage(screen);
        // Without start() or show(), persistIfChanged writes at once because nothing was stored,
        // and lastSaved takes the written size.
        screen->windowSizeMemory()->persistIfChanged();
        QCOMPARE(readSettings(), QByteArray("{\"window\":{\"width\":900.0,\"height\":600.0}}"));
        QCOMPARE(screen->windowSizeMemory()->lastSaved(), std::optional<QSizeF>(QSizeF(900, 600)));
    }

    void openingSize_data()
    {
        QTest::addColumn<std::optional<QSizeF>>("stored");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        const QSize screen(1600, 1000);
        // With nothing stored the window opens at 1024 by 576.
        QTest::newRow("nothing stored") << std::optional<QSizeF>() << screen << QSize(1024, 576);
        QTest::newRow("fits") << std::optional<QSizeF>(QSizeF(800, 600)) << screen << QSize(800, 600);
        // 800.5 rounds to 801 and 600.4 to 600.
        QTest::newRow("fractions round half away from zero")
            << std::optional<QSizeF>(QSizeF(800.5, 600.4)) << screen << QSize(801, 600);
        // Only the side wider than the screen is clamped; the height 700 is kept.
        QTest::newRow("wider than the screen")
            << std::optional<QSizeF>(QSizeF(99999, 700)) << screen << QSize(1600, 700);
        // Sizes too large for int clamp to the full screen on both sides.
        QTest::newRow("beyond int") << std::optional<QSizeF>(QSizeF(1e308, 1e308)) << screen << screen;
        QTest::newRow("exactly the screen") << std::optional<QSizeF>(QSizeF(1600, 1000)) << screen << screen;
        // A stored size below 320 by 240 is raised to that minimum.
        QTest::newRow("tiny") << std::optional<QSizeF>(QSizeF(1, 0.5)) << screen << QSize(320, 240);
        // When the screen is smaller than the minimum, the screen wins.
        QTest::newRow("screen smaller than the minimum")
            << std::optional<QSizeF>(QSizeF(1, 1)) << QSize(300, 200) << QSize(300, 200);
        // The 1024 by 576 default is clamped to an 800 by 480 screen.
        QTest::newRow("default on a small screen")
            << std::optional<QSizeF>() << QSize(800, 480) << QSize(800, 480);
    }

    void openingSize()
    {
        QFETCH(std::optional<QSizeF>, stored);
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(WindowSizeMemory::openingSize(stored, available), expected);
    }

    // A stored size the window could not take is clamped when applied; the file
    // keeps it until the user really resizes the window.
    void clampedSizeIsNotWrittenBackUntilTheUserResizes_data()
    {
        // Written to the file byte for byte; the extra "theme" and "other" keys must survive as
        // well.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("wider than the screen")
            << QByteArray("{\"theme\":\"dark\",\"window\":{\"width\":99999.0,\"height\":300.0}}");
        QTest::newRow("beyond int") << QByteArray(
            "{\"window\":{\"width\":1e308,\"height\":1e308},\"other\":1}");
        QTest::newRow("too small") << QByteArray("{\"window\":{\"width\":2.0,\"height\":3.0}}");
    }

    void clampedSizeIsNotWrittenBackUntilTheUserResizes()
    {
        QFETCH(QByteArray, content);
        // Only the file was removed in init, so the folder may be missing.
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
        {
            QFile f(settingsPath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        AppWindow window;
        const QSize available = window.screen()->availableGeometry().size();
        // The opening size is worked out from the stored value and the real screen.
        const QSize opened =
            WindowSizeMemory::openingSize(ThemeService::instance().loadWindowSizeNow(), available);
        QVERIFY(opened.width() <= available.width() && opened.height() <= available.height());
        window.resize(opened);
        auto *screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, &window);
        window.setPage(screen);
        screen->start();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits until the memory has taken the applied size as saved.
        QTRY_VERIFY(screen->windowSizeMemory()->lastSaved().has_value());
        // Waits past the write delay so any pending write would already have happened.
        QTest::qWait(WindowSizeMemory::kDelayMs + 200);
        // As the quit and close flows do.
        screen->windowSizeMemory()->persistIfChanged();
        // The file is byte-identical: the clamped size was not written back.
        QCOMPARE(readSettings(), content);

        // A real resize, 10 pixels smaller each way, replaces the stored size within three
        // seconds.
        window.resize(opened.width() - 10, opened.height() - 10);
        QTRY_VERIFY_WITH_TIMEOUT(readSettings() != content, 3000);
        QCOMPARE(ThemeService::instance().loadWindowSizeNow(),
                 std::optional<QSizeF>(QSizeF(opened.width() - 10, opened.height() - 10)));
    }
};

QTEST_MAIN(TestWindowSizeMemory)
#include "tst_windowsizememory.moc"
