// SPDX-License-Identifier: MIT
#include "app/markdowneditorapp.h"
#include "shell/markdowneditorscreenstate.h"
#include "shell/toolbarwidget.h"
#include "theme/themeservice.h"
#include "theme/themetransition.h"
#include "window/appwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quillory;

namespace {

// How far (0..1) a colour lies from one end to the other, by its red, green and
// blue channels together; -1 when it is not on the line between them.
double fractionBetween(const QColor &from, const QColor &to, const QColor &c)
{
    double sum = 0;
    int channels = 0;
    const int f[] = {from.red(), from.green(), from.blue()};
    const int t[] = {to.red(), to.green(), to.blue()};
    const int v[] = {c.red(), c.green(), c.blue()};
    for (int i = 0; i < 3; ++i) {
        if (v[i] < std::min(f[i], t[i]) || v[i] > std::max(f[i], t[i]))
            return -1;
        if (f[i] != t[i]) {
            sum += double(v[i] - f[i]) / (t[i] - f[i]);
            ++channels;
        }
    }
    return channels ? sum / channels : 0;
}

bool strictlyBetween(const QColor &from, const QColor &to, const QColor &c)
{
    return c != from && c != to && fractionBetween(from, to, c) > 0;
}

} // namespace

// Runs of a transition seen frame by frame. A machine that stalls for the whole
// 200 ms shows no step between the two ends; such a run is tried again.
constexpr int kAttempts = 5;

class TestThemeTransition : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void init() { qputenv("HOME", QFile::encodeName(m_home.path())); }

    // Every role moves on a straight line, no faster than the clock: a curve that
    // eases out would run ahead of it early on.
    void rolesMoveLinearlyOver200Ms()
    {
        ColorScheme from = ColorScheme::light();
        ColorScheme to = ColorScheme::darkScheme();
        ThemeTransition transition(from);
        int between = 0;
        for (int attempt = 0; attempt < kAttempts && between == 0; ++attempt) {
            QList<std::pair<qint64, ColorScheme>> frames;
            QElapsedTimer clock;
            const auto connection =
                connect(&transition, &ThemeTransition::frameChanged, this, [&](const ColorScheme &shown) {
                    frames.append({clock.elapsed(), shown});
                });
            QSignalSpy finished(&transition, &ThemeTransition::finished);
            clock.start();
            transition.start(to);
            QVERIFY(!frames.isEmpty());
            QCOMPARE(frames.first().second, from); // at once: still the old colours
            QVERIFY(transition.isRunning());
            QVERIFY(finished.wait(5000));
            const qint64 took = clock.elapsed();
            disconnect(connection);
            QVERIFY2(took >= ThemeTransition::kDurationMs - 5, qPrintable(QString::number(took)));
            QCOMPARE(frames.last().second, to);
            QCOMPARE(transition.shown(), to);
            QVERIFY(!transition.isRunning());

            double previous = 0;
            for (const auto &[at, shown] : frames) {
                const double t = fractionBetween(from.surface, to.surface, shown.surface);
                QVERIFY2(t >= 0, qPrintable(shown.surface.name()));
                QVERIFY2(t >= previous - 0.01, "went backwards");
                QVERIFY2(t <= double(at) / ThemeTransition::kDurationMs + 0.02,
                         qPrintable(QStringLiteral("%1 at %2 ms").arg(t).arg(at)));
                // The other roles are at the same point of their own way.
                QVERIFY(qAbs(fractionBetween(from.onSurface, to.onSurface, shown.onSurface) - t) < 0.02);
                QVERIFY(qAbs(fractionBetween(from.primary, to.primary, shown.primary) - t) < 0.02);
                QVERIFY(qAbs(fractionBetween(from.outline, to.outline, shown.outline) - t) < 0.03);
                if (t > 0 && t < 1)
                    ++between;
                previous = t;
            }
            std::swap(from, to);
        }
        QVERIFY2(between > 0, "no step between the two themes was shown");
    }

    // Turned back half way, it goes back from where it is, without a jump.
    void aSecondToggleTurnsBackFromWhereItIs()
    {
        const ColorScheme light = ColorScheme::light();
        const ColorScheme dark = ColorScheme::darkScheme();
        bool turnedMidway = false;
        for (int attempt = 0; attempt < kAttempts && !turnedMidway; ++attempt) {
            ThemeTransition transition(light);
            ColorScheme turnedAt;
            QList<ColorScheme> frames;
            connect(&transition, &ThemeTransition::frameChanged, this, [&](const ColorScheme &shown) {
                frames.append(shown);
                if (turnedAt.surface.isValid() ||
                    !strictlyBetween(light.surface, dark.surface, shown.surface))
                    return;
                turnedAt = shown;
                QTimer::singleShot(0, &transition, [&] {
                    turnedAt = transition.shown();
                    turnedMidway = transition.isRunning();
                    frames.clear();
                    transition.start(light);
                });
            });
            QSignalSpy finished(&transition, &ThemeTransition::finished);
            transition.start(dark);
            QTRY_VERIFY_WITH_TIMEOUT(!transition.isRunning() && !finished.isEmpty(), 5000);
            if (!turnedMidway)
                continue;
            QCOMPARE(finished.size(), 1);
            QCOMPARE(frames.first(), turnedAt);
            QCOMPARE(frames.last(), light);
            for (const ColorScheme &shown : frames)
                QVERIFY(fractionBetween(turnedAt.surface, light.surface, shown.surface) >= 0);
        }
        QVERIFY2(turnedMidway, "never caught the change half way");
    }

    // The real window: the toggle switches the mode at once and the colours on
    // screen over 200 ms, and ends exactly in the other theme.
    void toggleAnimatesTheWindow()
    {
        AppWindow window;
        window.resize(800, 500);
        MarkdownEditorApp app({}, ThemeMode::Light, &window);
        app.start();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MarkdownEditorScreenState *screen = app.screen();
        QCOMPARE(screen->palette().color(QPalette::Window), ColorScheme::light().surface);

        bool sawMid = false;
        for (int attempt = 0; attempt < kAttempts && !sawMid; ++attempt) {
            const ColorScheme from = app.isDark() ? ColorScheme::darkScheme() : ColorScheme::light();
            const ColorScheme to = app.isDark() ? ColorScheme::light() : ColorScheme::darkScheme();
            QList<QColor> samples;
            QColor midToolbar;
            const auto connection = connect(app.themeTransition(), &ThemeTransition::frameChanged, this, [&] {
                const QColor now = screen->palette().color(QPalette::Window);
                samples.append(now);
                if (!midToolbar.isValid() && strictlyBetween(from.surface, to.surface, now)) {
                    // The whole frame moves together, and what is painted follows.
                    QCOMPARE(QApplication::palette().color(QPalette::Window), now);
                    QCOMPARE(screen->toolbar()->palette().color(QPalette::Window), now);
                    midToolbar = screen->toolbar()->grab().toImage().pixelColor(2, 2);
                }
            });
            QSignalSpy finished(app.themeTransition(), &ThemeTransition::finished);

            app.toggleTheme();
            QCOMPARE(app.isDark(), to.dark);
            QCOMPARE(screen->isDark(), to.dark);
            QCOMPARE(screen->scheme(), to);
            QCOMPARE(ThemeService::instance().loadThemeNow(), to.dark ? ThemeMode::Dark : ThemeMode::Light);
            // Nothing has been painted yet: the window still shows the old colours.
            QCOMPARE(screen->palette().color(QPalette::Window), from.surface);

            QVERIFY(finished.wait(5000));
            disconnect(connection);
            for (const QColor &c : samples)
                QVERIFY2(fractionBetween(from.surface, to.surface, c) >= 0, qPrintable(c.name()));
            if (midToolbar.isValid()) {
                sawMid = true;
                QVERIFY2(strictlyBetween(from.surface, to.surface, midToolbar),
                         qPrintable(midToolbar.name()));
            }

            // The end state is the other theme itself.
            QCOMPARE(samples.last(), to.surface);
            QCOMPARE(screen->palette(), to.palette());
            QCOMPARE(QApplication::palette().color(QPalette::Window), to.surface);
            QCOMPARE(QApplication::palette().color(QPalette::Text), to.onSurface);
            QCOMPARE(screen->toolbar()->palette().color(QPalette::WindowText), to.onSurface);
            QCOMPARE(screen->toolbar()->grab().toImage().pixelColor(2, 2), to.surface);
        }
        QVERIFY2(sawMid, "no colour between the two themes was shown");
    }
};

QTEST_MAIN(TestThemeTransition)
#include "tst_themetransition.moc"
