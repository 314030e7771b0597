// SPDX-License-Identifier: MIT
#include "app/tracelog.h"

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
    // The flush puts each line in the file at once, so it survives a process that never closes it.
    std::fprintf(file, "%.3f %s\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, name);
    std::fflush(file);
}

} // namespace quillory::tracelog
