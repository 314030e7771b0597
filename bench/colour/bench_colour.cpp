// SPDX-License-Identifier: MIT
// bench_colour [N...]: the time CodeHighlighter takes for one code block.
//   hostile   a block of one line `"` + `\"` x N (a string that never closes, each
//             quote escaped) in the languages whose definitions backtrack on it,
//             for each N (default 50 100 200 300 400 600 800 1200): the line's length and
//             the milliseconds, without the budget (raw) and with it (as the
//             preview and the printout colour)
//   many      a block of 200 such lines of 240 escapes (481 characters, under
//             the budget's longest line), with the budget
//   ordinary  a block of 2000 lines of ordinary Python / C++, with the budget:
//             milliseconds and whether it came back coloured
// BENCH_RAW_MAX_MS stops the raw series of a language once one figure passed it
// (default 20000).
#include "markdown/codehighlighter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace quillory;

namespace {

double timeMs(const QString &language, const QString &text, const CodeHighlighter::Budget &budget,
              bool *coloured)
{
    QElapsedTimer timer;
    timer.start();
    const auto pieces = CodeHighlighter::highlight(language, text, budget);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (coloured)
        *coloured = std::any_of(pieces.begin(), pieces.end(),
                                [](const MarkdownNode &piece) { return piece.isElement(); });
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {50, 100, 200, 300, 400, 600, 800, 1200};
    const double rawMax = qEnvironmentVariableIsSet("BENCH_RAW_MAX_MS")
                              ? qEnvironmentVariable("BENCH_RAW_MAX_MS").toDouble()
                              : 20000.0;
    // The engine loads each language's definition once: not part of the figures.
    for (const char *language : {"python", "perl", "ruby", "lua", "cpp"})
        CodeHighlighter::highlight(QString::fromLatin1(language), QStringLiteral("x = 1\n"));

    const CodeHighlighter::Budget unlimited{0, 0, 0, 0};
    std::printf("hostile line: language, N, length, raw ms, budgeted ms (coloured)\n");
    for (const char *name : {"python", "perl", "ruby", "lua"}) {
        const QString language = QString::fromLatin1(name);
        bool rawStopped = false;
        for (int n : counts) {
            QString line = QStringLiteral("\"");
            for (int i = 0; i < n; ++i)
                line += QStringLiteral("\\\"");
            const QString text = line + QLatin1Char('\n');
            const double raw = rawStopped ? -1 : timeMs(language, text, unlimited, nullptr);
            rawStopped = rawStopped || raw > rawMax;
            bool coloured = false;
            const double budgeted = timeMs(language, text, CodeHighlighter::kBudget, &coloured);
            std::printf("%-7s %5d %6lld %10.1f %10.1f (%s)\n", name, n, qint64(line.size()), raw, budgeted,
                        coloured ? "coloured" : "plain");
            std::fflush(stdout);
        }
    }

    std::printf("200 hostile lines of 481 characters: language, budgeted ms (coloured)\n");
    for (const char *name : {"python", "perl", "ruby", "lua"}) {
        const QString line = QStringLiteral("\"") + QStringLiteral("\\\"").repeated(240) + QLatin1Char('\n');
        bool coloured = false;
        const double ms =
            timeMs(QString::fromLatin1(name), line.repeated(200), CodeHighlighter::kBudget, &coloured);
        std::printf("%-7s %10.1f (%s)\n", name, ms, coloured ? "coloured" : "plain");
    }

    std::printf("ordinary code, 2000 lines: language, ms, coloured\n");
    const std::pair<const char *, const char *> samples[] = {
        {"python", "def f(x, y=\"a string\"):  # a comment\n    return [i * 2 for i in range(x)] + "
                   "{'k': 3.5}\n"},
        {"cpp", "static int f(const std::string &s) { return s.size() > 0 ? 42 : -1; } // note\n"
                "#include <vector>\n"},
    };
    for (const auto &[name, code] : samples) {
        QString text;
        for (int i = 0; i < 1000; ++i)
            text += QString::fromLatin1(code);
        bool coloured = false;
        const double ms = timeMs(QString::fromLatin1(name), text, CodeHighlighter::kBudget, &coloured);
        std::printf("%-7s %10.1f (%s)\n", name, ms, coloured ? "coloured" : "plain");
    }
    return 0;
}
