// SPDX-License-Identifier: MIT
#include "text/textops.h"

#include <cstring>
#include <utility>

namespace quillory::textops {

bool isWordSpace(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

qint64 countWords(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWordSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWordSpace(text[end - 1].unicode()))
        --end;
    if (begin == end)
        return 0;
    qint64 pieces = 1;
    bool inSpace = false;
    for (qsizetype i = begin; i < end; ++i) {
        const bool space = isWordSpace(text[i].unicode());
        if (space && !inSpace)
            ++pieces;
        inSpace = space;
    }
    return pieces;
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            lines.append(text.mid(start, i - start).toString());
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    lines.append(text.mid(start).toString());
    return lines;
}

qint64 countLineFeeds(QStringView text)
{
    // Four units at a time. After the XOR a lane is zero exactly where the unit was
    // a line feed; the mask then holds the top bit of each such lane, and the
    // multiplication adds the four lanes' bits up in the top lane.
    constexpr quint64 kLineFeeds = 0x000A000A000A000AULL;
    constexpr quint64 kLow = 0x7FFF7FFF7FFF7FFFULL;
    constexpr quint64 kLaneOnes = 0x0001000100010001ULL;
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qint64 count = 0;
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 v;
        std::memcpy(&v, units + i, sizeof v);
        v ^= kLineFeeds;
        const quint64 zeroLanes = ~(((v & kLow) + kLow) | v | kLow);
        count += qint64((((zeroLanes >> 15) * kLaneOnes) >> 48) & 0xFFFF);
    }
    for (; i < size; ++i)
        count += units[i] == u'\n' ? 1 : 0;
    return count;
}

namespace {

// Code points that need no shaping, first to last.
constexpr std::pair<char32_t, char32_t> kUnshapedRanges[] = {
    {0x0000, 0x02FF},   // Latin, with its modifier letters
    {0x0370, 0x0482},   // Greek and Cyrillic, before the Cyrillic combining marks
    {0x048A, 0x052F},   // the rest of Cyrillic
    {0x1E00, 0x1FFF},   // Latin and Greek precomposed with their accents
    {0x2010, 0x205F},   // dashes, quotes, bullets (not the joiners and marks before)
    {0x2070, 0x20CF},   // super- and subscripts, currency signs
    {0x2100, 0x2BFF},   // letterlike symbols, arrows, mathematics, shapes, dingbats
    {0x3000, 0x3029},   // CJK punctuation, before its tone marks
    {0x3030, 0x303F},   // and after them
    {0x3041, 0x3096},   // hiragana, before the combining sound marks
    {0x30A0, 0x30FF},   // katakana
    {0x4E00, 0x9FFF},   // CJK ideographs
    {0xAC00, 0xD7A3},   // Hangul syllables
    {0xFF01, 0xFF60},   // full-width forms
    {0x1D400, 0x1D7FF}, // mathematical letters
    {0x1F300, 0x1F3FA}, // pictographs, before the skin tones
    {0x1F400, 0x1F64F}, // more of them and the faces
    {0x1F680, 0x1F6FF}, // transport and map symbols
    {0x1F900, 0x1F9FF}, // supplemental pictographs
};

bool isUnshaped(char32_t c)
{
    for (const auto &[first, last] : kUnshapedRanges) {
        if (c < first)
            return false;
        if (c <= last)
            return true;
    }
    return false;
}

} // namespace

bool needsShaping(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x0300)
            continue;
        char32_t point = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            point = QChar::surrogateToUcs4(c, text[++i]);
        else if (c.isSurrogate())
            return true;
        if (!isUnshaped(point))
            return true;
    }
    return false;
}

QString normalizeLineBreaks(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

qint64 positionToOffset(const QStringList &lines, TextPosition position)
{
    qint64 offset = 0;
    for (qint64 i = 0; i < position.line && i < lines.size(); ++i)
        offset += lines.at(i).size() + 1;
    return offset + position.column;
}

TextPosition offsetToPosition(const QStringList &lines, qint64 offset)
{
    qint64 lineStart = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qint64 next = lineStart + lines.at(i).size() + 1;
        if (offset < next)
            return {i, offset - lineStart};
        lineStart = next;
    }
    if (lines.isEmpty())
        return {0, 0};
    return {lines.size() - 1, lines.constLast().size()};
}

Caret caretFor(const QString &text, TextPosition base)
{
    if (text.isEmpty() || base.line < 0 || base.column < 0)
        return {};
    const qint64 offset = positionToOffset(text.split(u'\n'), base);
    if (offset < 0 || offset > text.size())
        return {};
    const QStringView head = QStringView(text).left(offset);
    const qint64 lastBreak = head.lastIndexOf(u'\n');
    return {head.count(u'\n') + 1, offset - (lastBreak + 1) + 1};
}

bool isOverwritableInsertion(const QString &after, const QString &before, qint64 caretOffset)
{
    const qint64 o = caretOffset;
    if (after.size() != before.size() + 1)
        return false;
    if (o - 1 < 0 || o - 1 >= after.size())
        return false;
    if (QStringView(after).left(o - 1) != QStringView(before).left(o - 1) ||
        QStringView(after).mid(o) != QStringView(before).mid(o - 1))
        return false;
    if (after.at(o - 1) == u'\n')
        return false;
    return o < after.size() && after.at(o) != u'\n';
}

std::optional<qint64> parseLineNumber(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hex))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace quillory::textops
