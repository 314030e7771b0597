// SPDX-License-Identifier: MIT
#include "base/tracelog.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <ctime>

namespace quillory::tracelog {

namespace {

// The file is opened at most once and stays open; an unset or empty QUILLORY_TRACE, or a failed
// open, leaves it null so every mark returns at once.
std::FILE *traceFile()
{
    static std::FILE *file = [] {
        const QByteArray path = qgetenv("QUILLORY_TRACE");
        return path.isEmpty() ? nullptr : std::fopen(path.constData(), "a");
    }();
    return file;
}

} // namespace

bool enabled()
{
    return traceFile() != nullptr;
}

void mark(const char *name)
{
    std::FILE *file = traceFile();
    if (!file)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The processor time the whole process has spent so far, all threads.
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    // 2 s and 500000 ns give 2000.5 ms.
    const auto ms = [](const timespec &t) { return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6; };
    // A line reads like "1234.567 opened cpu:56.7", and the flush puts it in the file at once.
    std::fprintf(file, "%.3f %s cpu:%.1f\n", ms(now), name, ms(cpu));
    std::fflush(file);
}

} // namespace quillory::tracelog
