/*
 * Checks that the window size reaches the settings file through ThemeService. It is written once,
 * after resizing has paused; it is not written again while the size is unchanged; and it is
 * written at once when persistIfChanged is called. Each test builds an AppWindow whose page is a
 * markdown editor screen, which owns the WindowSizeMemory. HOME points at a temporary directory
 * whose settings file init deletes.
 */
#include "app/appwindow.h"
#include "app/themeservice.h"
#include "app/windowsizememory.h"
#include "editor/markdowneditorscreenstate.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quillory;

class TestWindowSizeMemory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    QString settingsPath() const { return m_home.path() + QStringLiteral("/.quillory/quillory.json"); }
    QByteArray readSettings() const
    {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QFile::remove(settingsPath());
    }

    void aStreamOfResizesWritesOnceAfterTheLast()
    {
        AppWindow window;
        window.resize(1024, 576);
        auto *screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, &window);
        window.setPage(screen);
        screen->start();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        // Six resizes 100 ms apart, from 700 to 800 in steps of 20. None may write, so the save
        // must wait more than 100 ms after the last one; the final file holds 800×500.
        for (int w = 700; w <= 800; w += 20) {
            window.resize(w, 500);
            QTest::qWait(100);
            QVERIFY2(!QFile::exists(settingsPath()), "written before the user stopped resizing");
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsPath()), 2000);
        QCOMPARE(readSettings(), QByteArray("{\"window\":{\"width\":800.0,\"height\":500.0}}"));

        // The same size again is not written again.
        QFile::remove(settingsPath());
        // Resizing away and straight back ends on the size already saved, so after 700 ms there is
        // still no file.
        window.resize(790, 500);
        window.resize(800, 500);
        QTest::qWait(700);
        QVERIFY(!QFile::exists(settingsPath()));

        // A new size is.
        window.resize(640, 480);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsPath()), 2000);
        QCOMPARE(ThemeService::instance().loadWindowSizeNow(), std::optional<QSizeF>(QSizeF(640, 480)));
    }

    void quitWritesTheCurrentSizeWhenNothingIsStored()
    {
        AppWindow window;
        window.resize(900, 600);
        auto *screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, &window);
        window.setPage(screen);
        // The screen is neither shown nor started. With nothing stored yet, persistIfChanged
        // writes the current 900×600 at once and records it as lastSaved.
        screen->windowSizeMemory()->persistIfChanged();
        QCOMPARE(readSettings(), QByteArray("{\"window\":{\"width\":900.0,\"height\":600.0}}"));
        QCOMPARE(screen->windowSizeMemory()->lastSaved(), std::optional<QSizeF>(QSizeF(900, 600)));
    }
};

// QTEST_MAIN, because AppWindow is a widget and needs a full application object.
QTEST_MAIN(TestWindowSizeMemory)
#include "tst_windowsizememory.moc"
