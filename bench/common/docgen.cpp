// SPDX-License-Identifier: MIT
#include "docgen.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace quillory::bench {

namespace {

// A small linear congruential generator: std:: distributions differ between
// standard libraries, and the documents must be identical everywhere.
class Random
{
public:
    // A zero seed is replaced by 1, so seeds 0 and 1 give the same documents.
    explicit Random(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    std::uint32_t next()
    {
        // The unsigned multiply and add wrap modulo 2^32. next() drops the low 8 bits and returns
        // a 24-bit value in 0..16777215.
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // n must be positive, since n of 0 divides by zero. For example, below(4) gives 0..3, and
    // below(1) always gives 0.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    // N comes from the array's type, so every element of the array can be drawn.
    template<typename T, std::size_t N> const T &pick(const std::array<T, N> &items)
    {
        return items[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

private:
    // The generator's whole state. Every document depends on it and on the order of the calls, so
    // adding, removing or reordering any below() or pick() call changes every byte generated after
    // that point.
    std::uint32_t m_state;
};

// Forty ASCII words, each drawn by pick().
constexpr std::array<const char *, 40> kWords = {
    "markdown", "editor", "window",  "document", "quick",  "brown",   "line",   "column",
    "preview",  "render", "table",   "header",   "caret",  "offset",  "scroll", "page",
    "history",  "link",   "anchor",  "print",    "source", "folding", "gutter", "theme",
    "light",    "dark",   "saving",  "monitor",  "change", "file",    "open",   "close",
    "keyboard", "cursor", "replace", "search",   "status", "count",   "word",   "paragraph"};

// Non-ASCII words: accents, CJK, Cyrillic, Greek and characters outside the
// basic plane, so UTF-16 lengths differ from byte and code point counts.
constexpr std::array<const char *, 12> kForeignWords = {
    "café", "naïve", "Straße", "日本語", "テキスト", "привет", "мир", "λόγος", "ξένος", "😀", "𝔘𝔫𝔦", "façade"};

// Appends Markdown blocks to m_out and draws every choice from one Random. The heading counter
// gives each heading a unique number. The footnote counters track which references still lack a
// definition.
class Writer
{
public:
    explicit Writer(std::uint32_t seed) : m_random(seed) {}

    // Returns a reference, so generateMarkdown can reserve space and watch the size while blocks
    // are appended.
    QByteArray &out() { return m_out; }

    QByteArray word()
    {
        // About one word in 14 comes from the non-ASCII list.
        if (m_random.below(14) == 0)
            return QByteArray(m_random.pick(kForeignWords));
        return QByteArray(m_random.pick(kWords));
    }

    QByteArray sentence(int minWords, int maxWords)
    {
        // count is uniform over [minWords, maxWords]. For example, sentence(5, 14) gives 5 +
        // below(10), so 5..14 words. maxWords must not be below minWords.
        const int count = minWords + m_random.below(maxWords - minWords + 1);
        QByteArray s;
        for (int i = 0; i < count; ++i) {
            if (i)
                s += ' ';
            QByteArray w = word();
            // Each of cases 0 to 5 wraps the word in inline markup, so about 6 words in 24 get
            // markup and the rest stay plain.
            switch (m_random.below(24)) {
            case 0:
                w = "*" + w + "*";
                break;
            case 1:
                w = "**" + w + "**";
                break;
            case 2:
                w = "`" + w + "()`";
                break;
            case 3:
                // The same word, possibly multibyte UTF-8, also becomes the link's path.
                w = "[" + w + "](https://example.com/" + w + ")";
                break;
            case 4:
                w = "~~" + w + "~~";
                break;
            case 5:
                w = "[" + w + "](#section-" + QByteArray::number(m_random.below(50)) + ")";
                break;
            default:
                break;
            }
            s += w;
        }
        // Upper-cases the first byte only when it is an ASCII lower-case letter. A leading '*',
        // '[', '`', '~' or UTF-8 lead byte stays as it is.
        if (!s.isEmpty())
            s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
        return s;
    }

    void heading()
    {
        // The level is 1 to 4. The appended counter keeps the heading texts distinct: the third
        // heading, for example, ends in " 3".
        const int level = 1 + m_random.below(4);
        m_out +=
            QByteArray(level, '#') + ' ' + sentence(2, 5) + " " + QByteArray::number(++m_headings) + "\n\n";
    }

    void paragraph()
    {
        const int sentences = 2 + m_random.below(4);
        for (int i = 0; i < sentences; ++i) {
            m_out += sentence(5, 14);
            m_out += '.';
            // About one sentence in six gets a reference. m_footnotes counts the references made;
            // footnotes() writes their definitions later.
            if (m_random.below(6) == 0) {
                m_out += "[^" + QByteArray::number(++m_footnotes) + "]";
            }
            // Between sentences, a newline is used a third of the time and a space otherwise, so
            // the lines stay in the same paragraph. The last sentence ends the line, and the line
            // after the loop adds the blank line that closes the paragraph.
            m_out += i + 1 < sentences ? (m_random.below(3) == 0 ? "\n" : " ") : "\n";
        }
        m_out += '\n';
    }

    void bulletList()
    {
        const int items = 2 + m_random.below(5);
        for (int i = 0; i < items; ++i) {
            m_out += "- " + sentence(3, 9) + "\n";
            // The two-space indent nests this item under the "- " item before it.
            if (m_random.below(4) == 0)
                m_out += "  - " + sentence(2, 6) + "\n";
        }
        m_out += '\n';
    }

    void orderedList()
    {
        const int items = 2 + m_random.below(5);
        for (int i = 0; i < items; ++i)
            m_out += QByteArray::number(i + 1) + ". " + sentence(3, 9) + "\n";
        m_out += '\n';
    }

    void taskList()
    {
        const int items = 2 + m_random.below(4);
        for (int i = 0; i < items; ++i)
            m_out += QByteArray(m_random.below(2) ? "- [x] " : "- [ ] ") + sentence(2, 7) + "\n";
        m_out += '\n';
    }

    void table()
    {
        // The table has 2 to 4 columns and 2 to 6 rows.
        const int columns = 2 + m_random.below(3);
        const int rows = 2 + m_random.below(5);
        QByteArray header = "|", rule = "|";
        for (int c = 0; c < columns; ++c) {
            header += ' ' + word() + " |";
            // The first column is left-aligned, the second centred, and any further column
            // right-aligned.
            rule += c == 0 ? " :--- |" : (c == 1 ? " :---: |" : " ---: |");
        }
        m_out += header + "\n" + rule + "\n";
        for (int r = 0; r < rows; ++r) {
            QByteArray row = "|";
            for (int c = 0; c < columns; ++c)
                row += ' ' + (c == columns - 1 ? QByteArray::number(m_random.below(10000)) : word()) + " |";
            m_out += row + "\n";
        }
        m_out += '\n';
    }

    void codeBlock()
    {
        // The empty entry gives a fence with no language.
        static constexpr std::array<const char *, 4> languages = {"cpp", "python", "", "json"};
        m_out += QByteArray("```") + m_random.pick(languages) + "\n";
        const int lines = 3 + m_random.below(8);
        for (int i = 0; i < lines; ++i) {
            // The indent is 0, 2 or 4 spaces. The text after the code holds emphasis and heading
            // syntax that must stay literal inside the fence.
            m_out += QByteArray(static_cast<qsizetype>(2 * m_random.below(3)), ' ');
            m_out += "int " + QByteArray(m_random.pick(kWords)) + "_" + QByteArray::number(i) + " = " +
                     QByteArray::number(m_random.below(1000)) + "; // *not emphasis* # not a heading\n";
        }
        m_out += "```\n\n";
    }

    void quote()
    {
        const int lines = 1 + m_random.below(3);
        for (int i = 0; i < lines; ++i)
            m_out += "> " + sentence(4, 10) + "\n";
        m_out += '\n';
    }

    void footnotes()
    {
        // Writes definitions for references m_writtenFootnotes+1 to m_footnotes, then marks them
        // all as written. A second call with no new references writes nothing.
        for (int i = m_writtenFootnotes + 1; i <= m_footnotes; ++i)
            m_out += "[^" + QByteArray::number(i) + "]: " + sentence(3, 8) + ".\n";
        // The blank line is added only when at least one definition was written.
        if (m_footnotes > m_writtenFootnotes)
            m_out += '\n';
        m_writtenFootnotes = m_footnotes;
    }

    void block()
    {
        // Out of 16 cases, headings take 2, cases 2 to 9 take one each, and paragraphs take the
        // remaining 6 (cases 10 to 15).
        switch (m_random.below(16)) {
        case 0:
        case 1:
            heading();
            break;
        case 2:
            bulletList();
            break;
        case 3:
            orderedList();
            break;
        case 4:
            taskList();
            break;
        case 5:
            table();
            break;
        case 6:
            codeBlock();
            break;
        case 7:
            quote();
            break;
        case 8:
            m_out += "---\n\n";
            break;
        case 9:
            m_out += "<details><summary>" + word() + "</summary>inline <b>HTML</b></details>\n\n";
            break;
        default:
            paragraph();
            break;
        }
    }

private:
    Random m_random;
    QByteArray m_out;
    int m_headings = 0;
    int m_footnotes = 0;
    int m_writtenFootnotes = 0;
};

} // namespace

QByteArray generateMarkdown(std::int64_t targetBytes, std::uint32_t seed)
{
    Writer w(seed);
    QByteArray &out = w.out();
    // Blocks are appended until the size reaches targetBytes, so the result overshoots by up to
    // one block plus the trailing definitions. The extra 4096 bytes reserved absorb most of that.
    out.reserve(static_cast<qsizetype>(targetBytes + 4096));
    out += "# Generated document\n\n";
    // blocks starts at 1, so definitions are written after every 25th block. A target of at most
    // 22 bytes yields only the header line.
    for (int blocks = 1; out.size() < targetBytes; ++blocks) {
        w.block();
        // Footnote definitions every so often keep references near their targets.
        if (blocks % 25 == 0)
            w.footnotes();
    }
    // This call defines every reference still open, so each reference has a definition.
    w.footnotes();
    return out;
}

bool parseShape(const QString &text, Shape *shape)
{
    static const std::array<std::pair<const char *, Shape>, 4> names = {{{"wide-table", Shape::WideTable},
                                                                         {"one-line", Shape::OneLine},
                                                                         {"footnotes", Shape::Footnotes},
                                                                         {"data-image", Shape::DataImage}}};
    // Matches the exact, case-sensitive name. On failure, *shape is left untouched.
    for (const auto &[name, value] : names) {
        if (text == QLatin1String(name)) {
            *shape = value;
            return true;
        }
    }
    return false;
}

std::int64_t defaultShapeSize(Shape shape)
{
    switch (shape) {
    case Shape::WideTable:
        return 2 * 1024 * 1024;
    case Shape::OneLine:
        return 5 * 1024 * 1024;
    case Shape::Footnotes:
        // For Footnotes this value is a count of footnotes, not bytes.
        return 100000;
    case Shape::DataImage:
        return 20 * 1024 * 1024;
    }
    // Reached only for a value outside the four enumerators.
    return 0;
}

namespace {

// A grey PNG of about `bytes` bytes that decodes to a real picture (a
// checkerboard): the image data is stored uncompressed, so the file's size is
// its pixel count. Built by hand so the generator needs no image library.
QByteArray greyPng(std::int64_t bytes)
{
    // This is the CRC-32 that PNG puts after each chunk, computed bit by bit over the chunk type
    // and its data.
    auto crc = [](const QByteArray &data) {
        std::uint32_t c = 0xffffffffu;
        for (const char ch : data) {
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xffffffffu;
    };
    // PNG stores integers big-endian.
    auto be32 = [](std::uint32_t v) {
        QByteArray b(4, 0);
        b[0] = static_cast<char>(v >> 24);
        b[1] = static_cast<char>(v >> 16);
        b[2] = static_cast<char>(v >> 8);
        b[3] = static_cast<char>(v);
        return b;
    };
    auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        // The length field counts only the data, not the four type bytes, while the CRC covers the
        // type and the data.
        return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc(body));
    };
    // side is the smallest value of at least 16 with (side+1)^2 >= bytes. The pixel data is
    // side*(side+1) bytes, one filter byte per row. For example, bytes 1000 gives side 31 and 992
    // bytes; anything up to 289 gives 16.
    int side = 16;
    while (static_cast<std::int64_t>(side + 1) * (side + 1) < bytes)
        ++side;
    QByteArray ihdr = be32(static_cast<std::uint32_t>(side)) + be32(static_cast<std::uint32_t>(side));
    ihdr += QByteArray("\x08\x00\x00\x00\x00", 5); // 8-bit grey, deflate, no filter, no interlace
    QByteArray raw;
    raw.reserve(static_cast<qsizetype>(side) * (side + 1));
    for (int y = 0; y < side; ++y) {
        raw += '\0'; // filter: none
        for (int x = 0; x < side; ++x)
            raw += static_cast<char>(((x / 64 + y / 64) % 2) ? 0x30 : 0xd0);
    }
    // A zlib stream of stored blocks, then the Adler-32 of the data.
    QByteArray z("\x78\x01", 2);
    // A stored deflate block holds at most 65535 bytes. Each block header is a byte that is 1 on
    // the last block and 0 otherwise, then LEN in little-endian order, then its one's complement.
    // The 992 bytes of the example above fit in one final block.
    for (qsizetype at = 0; at < raw.size(); at += 65535) {
        const auto len = static_cast<std::uint16_t>(std::min<qsizetype>(65535, raw.size() - at));
        z += static_cast<char>(at + len >= raw.size() ? 1 : 0);
        z += static_cast<char>(len & 0xff);
        z += static_cast<char>(len >> 8);
        z += static_cast<char>(~len & 0xff);
        z += static_cast<char>((~len >> 8) & 0xff);
        z += raw.mid(at, len);
    }
    // The Adler-32 of the uncompressed data is computed here and appended big-endian after the
    // blocks, as zlib requires.
    std::uint32_t a = 1, b = 0;
    for (const char ch : raw) {
        a = (a + static_cast<unsigned char>(ch)) % 65521u;
        b = (b + a) % 65521u;
    }
    z += be32((b << 16) | a);
    // The file is the PNG signature, IHDR, a single IDAT holding the whole zlib stream, and an
    // empty IEND.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", {});
}

} // namespace

QByteArray generateShape(Shape shape, std::int64_t targetBytes)
{
    // The fixed seed makes each shape and size give the same bytes.
    Writer w(7);
    QByteArray out;
    switch (shape) {
    case Shape::WideTable: {
        constexpr int columns = 500;
        out.reserve(static_cast<qsizetype>(targetBytes + 8192));
        QByteArray header = "|", rule = "|";
        for (int c = 0; c < columns; ++c) {
            header += " c" + QByteArray::number(c + 1) + " |";
            rule += " --- |";
        }
        out += header + "\n" + rule + "\n";
        // Rows are added until the size is reached. Every third column, starting with the first,
        // holds the row number; the other columns hold words.
        for (int r = 0; out.size() < targetBytes; ++r) {
            QByteArray row = "|";
            for (int c = 0; c < columns; ++c)
                row += ' ' + (c % 3 == 0 ? QByteArray::number(r) : w.word()) + " |";
            out += row + "\n";
        }
        break;
    }
    case Shape::OneLine:
        out.reserve(static_cast<qsizetype>(targetBytes + 256));
        // Words only: a paragraph this long full of inline markup keeps the
        // Markdown parser itself busy for minutes.
        for (int i = 0; out.size() < targetBytes; ++i) {
            out += w.word();
            // Every twelfth word is followed by ". ", so the single line reads as sentences. The
            // closing "Lastword" gives the line a known final word.
            out += (i % 12 == 11) ? ". " : " ";
        }
        out += "Lastword\n";
        break;
    case Shape::Footnotes: {
        out += "# Footnotes\n\n";
        // Here targetBytes is a count. Each footnote i gets a one-line paragraph, and all
        // definitions follow after the last paragraph, so references sit far from their targets. A
        // count of zero or less gives only the heading.
        for (std::int64_t i = 1; i <= targetBytes; ++i)
            out += w.sentence(1, 3) + ".[^" + QByteArray::number(i) + "]\n\n";
        for (std::int64_t i = 1; i <= targetBytes; ++i)
            out += "[^" + QByteArray::number(i) + "]: Note " + QByteArray::number(i) + ".\n";
        break;
    }
    case Shape::DataImage: {
        out += "# A picture given inline\n\nBefore the picture.\n\n![inline picture](data:image/png;base64,";
        // Base64 turns 3 bytes into 4, so the PNG is aimed at 3/4 of the target, less about 120
        // bytes of surrounding text. For example, 20 MiB gives (20971520 - 120) * 3 / 4 = 15728550
        // bytes.
        out += greyPng((targetBytes - 120) * 3 / 4).toBase64();
        out += ")\n\nAfter the picture.\n";
        break;
    }
    }
    return out;
}

QString generateMarkdownText(std::int64_t targetBytes, std::uint32_t seed)
{
    // The generator emits UTF-8, so decoding yields the same text.
    return QString::fromUtf8(generateMarkdown(targetBytes, seed));
}

std::int64_t parseSize(const QString &text)
{
    QString t = text.trimmed().toLower();
    std::int64_t factor = 1;
    // The suffix is matched after trimming and lower-casing. For example, "10KB" becomes "10kb",
    // with factor 1024.
    if (t.endsWith(QLatin1String("kb")) || t.endsWith(QLatin1Char('k'))) {
        factor = 1024;
    } else if (t.endsWith(QLatin1String("mb")) || t.endsWith(QLatin1Char('m'))) {
        factor = 1024 * 1024;
    }
    // Every trailing non-digit is chopped, so "10kb" becomes "10" and the result is 10240, and
    // "512 bytes" becomes 512.
    while (!t.isEmpty() && !t.back().isDigit())
        t.chop(1);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // Text that is not a whole number, such as "1.5m", and values of zero or less give -1.
    if (!ok || n <= 0)
        return -1;
    return n * factor;
}

} // namespace quillory::bench
