// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace quillory {

// GitHub's emoji shortcodes (":tada:") from the table generated out of GitHub's
// own list.
class EmojiShortcodes
{
public:
    // The emoji for a name without its colons, or an empty string.
    static QString lookup(QStringView name);
    // Replaces every known ":name:" in `text`; false when there was none.
    static bool replace(QString &text);
};

} // namespace quillory
