// SPDX-License-Identifier: MIT
#include "text/textfinder.h"

#include <algorithm>

namespace quillory {

namespace {

// The comparison form of one code point: its lower case, then folded so that the
// forms without an upper case (final sigma, the long s) meet their ordinary letter.
// Both mappings are one code point to one code point.
char32_t foldCodePoint(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= u'A' && cp <= u'Z') ? cp + 32 : cp;
    // The capital dotted I is the one letter whose lower case is longer (i and a
    // combining dot); Qt leaves it as it is. Its letter is the i.
    if (cp == 0x130)
        return u'i';
    return QChar::toCaseFolded(QChar::toLower(cp));
}

} // namespace

// A code point whose folded form would need another number of code units keeps
// its own form, so lengths never change.
void TextFinder::foldInto(QStringView src, QChar *dst)
{
    const qsizetype n = src.size();
    const QChar *s = src.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            dst[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            const char32_t folded = foldCodePoint(QChar::surrogateToUcs4(c, s[i + 1].unicode()));
            if (QChar::requiresSurrogates(folded)) {
                dst[i] = QChar(QChar::highSurrogate(folded));
                dst[i + 1] = QChar(QChar::lowSurrogate(folded));
            } else {
                dst[i] = s[i];
                dst[i + 1] = s[i + 1];
            }
            ++i;
            continue;
        }
        const char32_t folded = foldCodePoint(c);
        dst[i] = QChar::requiresSurrogates(folded) ? s[i] : QChar(char16_t(folded));
    }
}

QString TextFinder::foldCase(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    foldInto(text, out.data());
    return out;
}

bool TextFinder::equalsIgnoringCase(QStringView candidate, QStringView query)
{
    if (candidate.size() != query.size())
        return false;
    return foldCase(candidate) == foldCase(query);
}

QList<FindMatch> TextFinder::findAll(QStringView text, QStringView query)
{
    QList<FindMatch> matches;
    if (query.isEmpty() || query.size() > text.size())
        return matches;
    for (QChar c : query) {
        if (isLineBreak(c))
            return matches;
    }
    const QString needle = foldCase(query);
    const qsizetype n = needle.size();

    // The text is folded a slice at a time into a buffer small enough to stay in
    // the processor's cache: a folded copy of a whole large document costs more in
    // fresh memory than the folding itself. Each slice's window reaches n - 1
    // units further, so every match that starts in the slice is seen whole. A
    // window edge may part a surrogate pair, which then folds as two lone halves;
    // but a match that took in such a half would part the pair and is dropped
    // anyway, so the window answers as the whole folded text would.
    constexpr qsizetype kSlice = 64 * 1024;
    QString buffer(std::min(kSlice, text.size()) + n, Qt::Uninitialized);

    // Lines are counted incrementally between matches, so the whole walk is one
    // pass over the text however many matches there are.
    qsizetype line = 0;
    qsizetype lineStart = 0;
    qsizetype scanned = 0;
    qsizetype from = 0;
    for (qsizetype sliceStart = 0; sliceStart < text.size(); sliceStart += kSlice) {
        const qsizetype sliceEnd = std::min(text.size(), sliceStart + kSlice);
        if (from >= sliceEnd)
            continue;
        const qsizetype windowStart = std::max(from, sliceStart);
        const qsizetype windowEnd = std::min(text.size(), sliceEnd + n - 1);
        foldInto(text.sliced(windowStart, windowEnd - windowStart), buffer.data());
        const QStringView window(buffer.constData(), windowEnd - windowStart);
        while (true) {
            qsizetype at = window.indexOf(needle, from - windowStart, Qt::CaseSensitive);
            if (at < 0)
                break;
            at += windowStart;
            if (at >= sliceEnd)
                break;
            // Folding keeps line breaks and surrogate halves where they are, so the
            // original text answers these questions for the folded one.
            if (splitsPair(text, at) || splitsPair(text, at + n)) {
                from = at + 1;
                continue;
            }
            for (; scanned < at; ++scanned) {
                if (isLineBreak(text[scanned])) {
                    ++line;
                    lineStart = scanned + 1;
                }
            }
            matches.append(FindMatch{line, at - lineStart, n, at});
            from = at + n;
        }
        from = std::max(from, sliceEnd);
    }
    return matches;
}

} // namespace quillory
