// SPDX-License-Identifier: MIT
#include "theme/colormath.h"
#include "theme/colorscheme.h"
#include "theme/dynamicscheme.h"
#include "theme/hct.h"

#include <QTest>

using namespace quillory;
using Role = DynamicScheme::Role;

// Registers Role as a metatype so it can be a QTest column type and be read back through QFETCH.
Q_DECLARE_METATYPE(DynamicScheme::Role)

namespace {

QString hex(const QColor &color)
{
    // QColor::name() gives "#rrggbb" in lower case, and upper-casing it matches the reference
    // strings, so colours compare as text with every channel exact.
    return color.name().toUpper();
}

// One reference row: the seed and expected colour as hex text, plus mode and role. Plain C strings
// let kReference stay constexpr.
struct Expected
{
    const char *seed;
    bool dark;
    Role role;
    const char *color;
};

// Reference values of the published tonal-spot scheme at standard contrast.
constexpr Expected kReference[] = {
    {"#9E9E9E", false, Role::Primary, "#006874"},
    {"#9E9E9E", false, Role::OnPrimary, "#FFFFFF"},
    {"#9E9E9E", false, Role::Surface, "#F5FAFB"},
    {"#9E9E9E", false, Role::OnSurface, "#171D1E"},
    {"#9E9E9E", false, Role::SurfaceContainerHigh, "#E3E9EA"},
    {"#9E9E9E", false, Role::SurfaceContainerHighest, "#DEE3E5"},
    {"#9E9E9E", false, Role::Outline, "#6F797A"},
    {"#9E9E9E", true, Role::Primary, "#82D3E0"},
    {"#9E9E9E", true, Role::Surface, "#0E1415"},
    {"#9E9E9E", true, Role::OnSurface, "#DEE3E5"},
    {"#9E9E9E", true, Role::SurfaceContainerHigh, "#252B2C"},
    {"#9E9E9E", true, Role::SurfaceContainerHighest, "#303637"},
    {"#9E9E9E", true, Role::Outline, "#899294"},
    {"#6750A4", false, Role::Primary, "#65558F"},
    {"#6750A4", false, Role::Surface, "#FDF7FF"},
    {"#6750A4", false, Role::OnSurface, "#1D1B20"},
    {"#6750A4", false, Role::SurfaceContainerHigh, "#ECE6EE"},
    {"#6750A4", false, Role::SurfaceContainerHighest, "#E6E0E9"},
    {"#6750A4", false, Role::Outline, "#7A757F"},
    {"#6750A4", true, Role::Primary, "#CFBDFE"},
    {"#6750A4", true, Role::Surface, "#141218"},
    {"#6750A4", true, Role::OnSurface, "#E6E0E9"},
    {"#6750A4", true, Role::SurfaceContainerHigh, "#2B292F"},
    {"#6750A4", true, Role::SurfaceContainerHighest, "#36343A"},
    {"#6750A4", true, Role::Outline, "#948F99"},
    {"#B33B15", false, Role::Primary, "#8F4C38"},
    {"#B33B15", false, Role::Surface, "#FFF8F6"},
    {"#B33B15", false, Role::Outline, "#85736E"},
    {"#B33B15", true, Role::Primary, "#FFB5A0"},
    {"#B33B15", true, Role::Surface, "#1A110F"},
    {"#B33B15", true, Role::Outline, "#A08C87"},
};

// The WCAG contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    const double ya = colormath::xyzFromRgb(a.rgb())[1];
    const double yb = colormath::xyzFromRgb(b.rgb())[1];
    // Y from the XYZ conversion is relative luminance. Adding 5.0 matches WCAG's 0.05 with Y on a
    // 0-100 scale, so white against black gives 105/5 = 21, the largest ratio, and equal colours
    // give 1.
    return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}

} // namespace

class TestDynamicScheme : public QObject
{
    Q_OBJECT

private slots:
    // Each row's name joins the seed, the mode and the role name, so a failure names the exact
    // case.
    void referenceRoles_data()
    {
        QTest::addColumn<QColor>("seed");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<DynamicScheme::Role>("role");
        QTest::addColumn<QString>("expected");
        for (const Expected &e : kReference) {
            const QString name =
                QStringLiteral("%1 %2 %3")
                    .arg(QLatin1String(e.seed), e.dark ? QStringLiteral("dark") : QStringLiteral("light"),
                         DynamicScheme::roleName(e.role));
            QTest::newRow(qPrintable(name))
                << QColor(QLatin1String(e.seed)) << e.dark << e.role << QString::fromLatin1(e.color);
        }
    }

    void referenceRoles()
    {
        QFETCH(QColor, seed);
        QFETCH(bool, dark);
        QFETCH(DynamicScheme::Role, role);
        QFETCH(QString, expected);
        // A scheme is built from the seed and the mode, and one role is read from it. The
        // upper-cased hex comparison fails on any channel that is off by one.
        QCOMPARE(hex(DynamicScheme::tonalSpot(seed, dark).color(role)), expected);
    }

    // HCT must describe every sRGB colour exactly: asked for a colour's own hue,
    // chroma and tone, the solver gives that colour back. Saturated dark blues are
    // the hard case (lightness close to 0 with a large chroma).
    void everyColourSurvivesTheRoundTrip()
    {
        // Every mismatch is counted, but only the first is described: failures++ == 0 is true only
        // on the first increment.
        int failures = 0;
        QString first;
        // Red and green step by 17 to 0, 17 ... 255 (16 values, both ends included). Blue steps by
        // 5 to 0 ... 255 (52 values). That gives 13,312 colours.
        for (int r = 0; r < 256; r += 17) {
            for (int g = 0; g < 256; g += 17) {
                for (int b = 0; b < 256; b += 5) {
                    const QColor color(r, g, b);
                    const Hct hct = Hct::fromColor(color);
                    // QColor comparison is exact on 8-bit channels, so the colour must come back
                    // unchanged, with no tolerance.
                    const QColor back = Hct::fromHct(hct.hue(), hct.chroma(), hct.tone()).color();
                    if (back != color && failures++ == 0)
                        first = hex(color) + QStringLiteral(" came back as ") + hex(back);
                }
            }
        }
        QVERIFY2(failures == 0, qPrintable(QStringLiteral("%1 colours, first: %2").arg(failures).arg(first)));
    }

    // Each row asks for a hue, chroma and tone. The rows marked "beyond sRGB" ask for more chroma
    // than sRGB holds at that hue and tone, so the result must be cut back.
    void toneIsLstarAndChromaIsCappedByTheGamut_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        QTest::addColumn<double>("tone");
        QTest::newRow("grey") << 0.0 << 0.0 << 50.0;
        QTest::newRow("modest teal") << 200.0 << 16.0 << 60.0;
        QTest::newRow("blue beyond sRGB") << 282.0 << 200.0 << 30.0;
        QTest::newRow("yellow beyond sRGB") << 100.0 << 150.0 << 90.0;
        QTest::newRow("red beyond sRGB") << 25.0 << 120.0 << 40.0;
    }

    void toneIsLstarAndChromaIsCappedByTheGamut()
    {
        QFETCH(double, hue);
        QFETCH(double, chroma);
        QFETCH(double, tone);
        const Hct result = Hct::fromHct(hue, chroma, tone);
        // Within what 8-bit rounding allows.
        QVERIFY2(qAbs(result.tone() - tone) < 0.5, qPrintable(QString::number(result.tone())));
        // sRGB's greys themselves keep a trace of chroma under CAM16's incomplete
        // adaptation to the white point.
        QVERIFY2(result.chroma() <= chroma + 3.0, qPrintable(QString::number(result.chroma())));
        // Hue is checked only above chroma 3, the same margin allowed for greys, because a
        // near-grey colour's hue is not meaningful.
        if (result.chroma() > 3.0)
            QVERIFY2(qAbs(result.hue() - hue) < 2.0, qPrintable(QString::number(result.hue())));
        // Beyond sRGB, the colour sits on the surface of the RGB cube.
        if (result.chroma() < chroma - 1.0) {
            const QColor c = result.color();
            QVERIFY(c.red() == 0 || c.green() == 0 || c.blue() == 0 || c.red() == 255 || c.green() == 255 ||
                    c.blue() == 255);
        }
    }

    // 7:1 and 4.5:1 are WCAG's enhanced and minimum levels for text, and 3:1 its level for
    // non-text elements. Each pair is added once for light and once for dark, giving 16 rows.
    void foregroundsKeepTheirContrast_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<DynamicScheme::Role>("foreground");
        QTest::addColumn<DynamicScheme::Role>("background");
        QTest::addColumn<double>("minimum");
        for (bool dark : {false, true}) {
            const QString mode = dark ? QStringLiteral("dark ") : QStringLiteral("light ");
            const struct
            {
                Role foreground;
                Role background;
                double minimum;
            } pairs[] = {
                {Role::OnSurface, Role::Surface, 7.0},
                {Role::OnSurface, Role::SurfaceContainerHighest, 7.0},
                {Role::OnSurfaceVariant, Role::SurfaceContainerHighest, 4.5},
                {Role::Primary, Role::Surface, 4.5},
                {Role::OnPrimary, Role::Primary, 4.5},
                {Role::OnPrimaryContainer, Role::PrimaryContainer, 4.5},
                {Role::Outline, Role::Surface, 3.0},
                {Role::InverseOnSurface, Role::InverseSurface, 4.5},
            };
            for (const auto &p : pairs) {
                QTest::newRow(qPrintable(mode + DynamicScheme::roleName(p.foreground) +
                                         QStringLiteral(" on ") + DynamicScheme::roleName(p.background)))
                    << dark << p.foreground << p.background << p.minimum;
            }
        }
    }

    void foregroundsKeepTheirContrast()
    {
        QFETCH(bool, dark);
        QFETCH(DynamicScheme::Role, foreground);
        QFETCH(DynamicScheme::Role, background);
        QFETCH(double, minimum);
        // Each row is checked across five seeds: the reference seeds plus pure yellow and pure
        // blue at the ends of the hue range.
        for (const char *seed : {"#9E9E9E", "#6750A4", "#B33B15", "#FFFF00", "#0000FF"}) {
            const DynamicScheme scheme = DynamicScheme::tonalSpot(QColor(QLatin1String(seed)), dark);
            const double ratio = contrast(scheme.color(foreground), scheme.color(background));
            // Ratios down to 0.05 below the minimum pass, so 4.45 is accepted for 4.5.
            QVERIFY2(ratio >= minimum - 0.05,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(seed)).arg(ratio)));
        }
    }

    // The app's own themes: every role from the grey seed, and the dark theme's two
    // overrides.
    void appThemes_data()
    {
        // Apart from the two dark overrides, the expected strings are the same as the grey-seed
        // rows of kReference. Only dark surface and onSurface differ from the generated values.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("light primary") << false << QStringLiteral("primary") << QStringLiteral("#006874");
        QTest::newRow("light onPrimary") << false << QStringLiteral("onPrimary") << QStringLiteral("#FFFFFF");
        QTest::newRow("light surface") << false << QStringLiteral("surface") << QStringLiteral("#F5FAFB");
        QTest::newRow("light onSurface") << false << QStringLiteral("onSurface") << QStringLiteral("#171D1E");
        QTest::newRow("light surfaceContainerHigh")
            << false << QStringLiteral("surfaceContainerHigh") << QStringLiteral("#E3E9EA");
        QTest::newRow("light surfaceContainerHighest")
            << false << QStringLiteral("surfaceContainerHighest") << QStringLiteral("#DEE3E5");
        QTest::newRow("light outline") << false << QStringLiteral("outline") << QStringLiteral("#6F797A");
        QTest::newRow("dark primary") << true << QStringLiteral("primary") << QStringLiteral("#82D3E0");
        QTest::newRow("dark surface overridden")
            << true << QStringLiteral("surface") << QStringLiteral("#1E1E1E");
        QTest::newRow("dark onSurface overridden")
            << true << QStringLiteral("onSurface") << QStringLiteral("#E0E0E0");
        QTest::newRow("dark surfaceContainerHigh")
            << true << QStringLiteral("surfaceContainerHigh") << QStringLiteral("#252B2C");
        QTest::newRow("dark surfaceContainerHighest")
            << true << QStringLiteral("surfaceContainerHighest") << QStringLiteral("#303637");
        QTest::newRow("dark outline") << true << QStringLiteral("outline") << QStringLiteral("#899294");
    }

    void appThemes()
    {
        QFETCH(bool, dark);
        QFETCH(QString, role);
        QFETCH(QString, expected);
        // The dark flag is checked as well, so a row cannot pass against the wrong theme.
        const ColorScheme s = dark ? ColorScheme::darkScheme() : ColorScheme::light();
        QCOMPARE(s.dark, dark);
        const QHash<QString, QColor> roles = {
            {QStringLiteral("primary"), s.primary},
            {QStringLiteral("onPrimary"), s.onPrimary},
            {QStringLiteral("surface"), s.surface},
            {QStringLiteral("onSurface"), s.onSurface},
            {QStringLiteral("surfaceContainerHigh"), s.surfaceContainerHigh},
            {QStringLiteral("surfaceContainerHighest"), s.surfaceContainerHighest},
            {QStringLiteral("outline"), s.outline},
        };
        QCOMPARE(hex(roles.value(role)), expected);
    }

    // Roles the reference list leaves out still come from the generator.
    void appThemesAreTheGeneratedScheme()
    {
        // The same grey seed as the first kReference rows. Colours are compared as QColor, exact
        // in every channel.
        const QColor seed(0x9E, 0x9E, 0x9E);
        for (bool dark : {false, true}) {
            const ColorScheme app = dark ? ColorScheme::darkScheme() : ColorScheme::light();
            const DynamicScheme generated = DynamicScheme::tonalSpot(seed, dark);
            QCOMPARE(app.onSurfaceVariant, generated.color(Role::OnSurfaceVariant));
            QCOMPARE(app.surfaceContainer, generated.color(Role::SurfaceContainer));
            QCOMPARE(app.outlineVariant, generated.color(Role::OutlineVariant));
            QCOMPARE(app.onPrimary, generated.color(Role::OnPrimary));
            QCOMPARE(app.error, generated.color(Role::Error));
        }
    }

    void interpolationRunsEveryRoleFromOneThemeToTheOther()
    {
        const ColorScheme light = ColorScheme::light();
        const ColorScheme dark = ColorScheme::darkScheme();
        // The ends must give back each theme exactly, every role and the dark flag.
        QCOMPARE(ColorScheme::interpolated(light, dark, 0.0), light);
        QCOMPARE(ColorScheme::interpolated(light, dark, 1.0), dark);
        const ColorScheme half = ColorScheme::interpolated(light, dark, 0.5);
        // #F5FAFB to #1E1E1E
        QCOMPARE(half.surface, QColor(0x8A, 0x8C, 0x8D));
        QCOMPARE(half.onSurface, QColor(qRound((0x17 + 0xE0) / 2.0), qRound((0x1D + 0xE0) / 2.0),
                                        qRound((0x1E + 0xE0) / 2.0)));
        // The flag is expected false at 0.25 and true at 0.75, so it switches somewhere between
        // them.
        QCOMPARE(ColorScheme::interpolated(light, dark, 0.25).dark, false);
        QCOMPARE(ColorScheme::interpolated(light, dark, 0.75).dark, true);
    }
};

// GUI-less main that runs every private slot. The .moc include is needed for the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestDynamicScheme)
#include "tst_dynamicscheme.moc"
