// SPDX-License-Identifier: MIT
#include "documents/filestamp.h"

#include <QFileInfo>

namespace quillory {

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    QFileInfo info(path);
    // A missing file and an invalid modification time both give nothing, rather than a stamp
    // holding an empty time.
    if (!info.exists())
        return std::nullopt;
    const QDateTime modified = info.lastModified().toUTC();
    if (!modified.isValid())
        return std::nullopt;
    return FileStamp{modified, info.size()};
}

} // namespace quillory
