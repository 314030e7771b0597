// SPDX-License-Identifier: MIT
#pragma once

// A real screen in a real window for the editor benchmarks, with a private HOME.
#include "app/startup.h"
#include "shell/markdowneditorscreenstate.h"
#include "window/appwindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quillory::bench {

struct BenchScreen
{
    QTemporaryDir home;
    AppWindow window;
    MarkdownEditorScreenState *screen = nullptr;

    BenchScreen()
    {
        // As the application does at start.
        tuneMemoryAllocator();
        qputenv("HOME", QFile::encodeName(home.path()));
        window.resize(1024, 700);
        screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, &window);
        window.setPage(screen);
        screen->start();
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QCoreApplication::processEvents();
    }
};

struct Stats
{
    double median = 0, p95 = 0, max = 0;
};

inline Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

} // namespace quillory::bench
