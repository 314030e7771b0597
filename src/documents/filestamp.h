// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillory {

// What the change monitor compares: a file's modification time and size.
struct FileStamp
{
    QDateTime modified;
    qint64 size = 0;

    // Equal when the instants and the sizes are equal.
    friend bool operator==(const FileStamp &a, const FileStamp &b)
    {
        return a.size == b.size && a.modified.toMSecsSinceEpoch() == b.modified.toMSecsSinceEpoch();
    }

    // The file's current stamp; nothing when it does not exist or cannot be read.
    static std::optional<FileStamp> of(const QString &path);
};

} // namespace quillory
