// SPDX-License-Identifier: MIT
#include "markdown/emojishortcodes.h"

#include "markdown/emojitable.h"

#include <algorithm>
#include <cstring>

namespace quillory {

namespace {

// Characters allowed between the colons: ASCII letters, digits, underscore, plus and minus. Any
// other character ends the scan for a name in replace().
bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '+' || u == '-';
}

// Longer names are never looked up, and replace() stops scanning a name after this many
// characters.
constexpr qsizetype kLongestName = 64;

} // namespace

QString EmojiShortcodes::lookup(QStringView name)
{
    if (name.isEmpty() || name.size() > kLongestName)
        return {};
    const QByteArray key = name.toLatin1();
    const EmojiEntry *end = kEmojiTable + kEmojiTableSize;
    // This is a binary search by strcmp, so kEmojiTable must stay sorted in strcmp order of its
    // names, or lookups miss.
    const EmojiEntry *it =
        std::lower_bound(kEmojiTable, end, key, [](const EmojiEntry &entry, const QByteArray &k) {
            return std::strcmp(entry.name, k.constData()) < 0;
        });
    // lower_bound gives the first entry not below the key; only an exact match counts.
    if (it == end || key != it->name)
        return {};
    return QString::fromUtf8(it->utf8);
}

bool EmojiShortcodes::replace(QString &text)
{
    qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString result;
    qsizetype copied = 0;
    while (colon >= 0) {
        qsizetype end = colon + 1;
        // The scan stops one character past the longest name. For a name of 64 characters, end
        // reaches colon + 65 and the name is end - colon - 1 = 64 long.
        while (end < text.size() && end - colon <= kLongestName && isNameChar(text[end]))
            ++end;
        if (end < text.size() && text[end] == QLatin1Char(':') && end > colon + 1) {
            const QString emoji = lookup(QStringView(text).mid(colon + 1, end - colon - 1));
            if (!emoji.isEmpty()) {
                result += QStringView(text).mid(copied, colon - copied);
                result += emoji;
                copied = end + 1;
                colon = text.indexOf(QLatin1Char(':'), copied);
                continue;
            }
            // The closing colon may open the next shortcode.
            colon = end;
            continue;
        }
        colon = text.indexOf(QLatin1Char(':'), colon + 1);
    }
    // After any replacement copied is at least 2, so 0 means nothing was replaced and `text` is
    // left untouched.
    if (copied == 0)
        return false;
    result += QStringView(text).mid(copied);
    text = std::move(result);
    return true;
}

} // namespace quillory
