#include "find/textfinder.h"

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

// Folds src into dst (same length). A code point whose folded form would need
// another number of code units keeps its own form, so lengths never change.
void foldInto(QStringView src, QChar *dst)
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

// A match must not start or end between the two halves of a surrogate pair.
bool splitsPair(QStringView text, qsizetype pos)
{
    return pos > 0 && pos < text.size() && text[pos].isLowSurrogate() && text[pos - 1].isHighSurrogate();
}

} // namespace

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

QList<FindMatch> TextFinder::findAll(QString text, QStringView query)
{
    QList<FindMatch> matches;
    if (query.isEmpty() || query.size() > text.size())
        return matches;
    for (QChar c : query) {
        if (isLineBreak(c))
            return matches;
    }
    // Folding keeps line breaks and surrogate halves where they are, so the folded
    // text answers every question asked of the original below.
    QChar *data = text.data();
    foldInto(text, data);
    const QString &haystack = text;
    const QString needle = foldCase(query);
    const qsizetype n = needle.size();

    // Lines are counted incrementally between matches, so the whole walk is one
    // pass over the text however many matches there are.
    qsizetype line = 0;
    qsizetype lineStart = 0;
    qsizetype scanned = 0;
    qsizetype from = 0;
    const QChar *p = haystack.constData();
    while (true) {
        const qsizetype at = haystack.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        if (splitsPair(haystack, at) || splitsPair(haystack, at + n)) {
            from = at + 1;
            continue;
        }
        for (; scanned < at; ++scanned) {
            if (isLineBreak(p[scanned])) {
                ++line;
                lineStart = scanned + 1;
            }
        }
        matches.append(FindMatch{line, at - lineStart, n, at});
        from = at + n;
    }
    return matches;
}

} // namespace quillory
