// SPDX-License-Identifier: MIT
#include "render/previewlinks.h"

#include "base/markdownfiles.h"
#include "render/previewdocumentbuilder.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTextDocument>

namespace quillory::PreviewLinks {

namespace {

// Besides QChar::isSpace, counts U+FEFF (the byte-order mark) as white space, so one at the start
// of a heading is trimmed and one inside it becomes a dash like any space.
bool isSlugSpace(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

// The host part of a file address that names this machine.
bool isThisMachine(const QString &host)
{
    return host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0 || host == u"127.0.0.1" ||
           host == u"::1";
}

} // namespace

// Example: "  Hello, World!  " trims and lower-cases to "hello, world!", the comma and "!" are
// dropped and the space becomes "-", giving "hello-world"; "a - b" gives "a---b" because a kept
// "-" ends a run of white space.
QString slugify(const QString &text)
{
    // Trim with the same notion of white space as the runs below.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSlugSpace(text[begin]))
        ++begin;
    while (end > begin && isSlugSpace(text[end - 1]))
        --end;
    const QString lower = text.mid(begin, end - begin).toLower();
    QString slug;
    slug.reserve(lower.size());
    bool inSpace = false;
    for (QChar c : lower) {
        if (isSlugSpace(c)) {
            if (!inSpace)
                slug += QLatin1Char('-');
            inSpace = true;
            continue;
        }
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        if (keep) {
            slug += c;
            inSpace = false;
        }
        // A removed character between spaces leaves one run of white space.
    }
    return slug;
}

// Walks code points from toUcs4(), so characters outside the Basic Multilingual Plane are tested
// whole. Only U+0020 becomes "-", one per space with no merging of runs, while tabs and other
// white space are dropped: "Größe & Maß" gives "größe--maß".
QString githubSlug(const QString &text)
{
    QString slug;
    slug.reserve(text.size());
    for (const char32_t u : text.trimmed().toLower().toUcs4()) {
        if (u == U' ') {
            slug += QLatin1Char('-');
            continue;
        }
        const QChar::Category category = QChar::category(u);
        const bool keep = QChar::isLetterOrNumber(u) || QChar::isMark(u) ||
                          category == QChar::Punctuation_Connector || u == U'-';
        if (keep)
            slug += QStringView(QChar::fromUcs4(u));
    }
    return slug;
}

// m_seen[slug] inserts a count of zero on first sight, so the first heading keeps the bare slug
// and later ones append the count before it is raised: "intro", "intro", "intro" give "intro",
// "intro-1", "intro-2".
QString SlugCounter::anchorFor(const QString &slug)
{
    int &seen = m_seen[slug];
    const QString anchor = seen == 0 ? slug : slug + QLatin1Char('-') + QString::number(seen);
    ++seen;
    return anchor;
}

// Tests in this order: anything that is not an existing regular file is never a program; then the
// executable permission; then the file suffix, compared in lower case; last the MIME type that
// QMimeDatabase finds for the file, including types derived from a listed one.
bool isProgramOrLauncher(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (info.isExecutable())
        return true;
    static const QStringList suffixes = {
        u"desktop"_qs, u"sh"_qs,  u"bash"_qs, u"zsh"_qs, u"csh"_qs,     u"ksh"_qs, u"fish"_qs, u"py"_qs,
        u"pyw"_qs,     u"pl"_qs,  u"rb"_qs,   u"php"_qs, u"exe"_qs,     u"com"_qs, u"bat"_qs,  u"cmd"_qs,
        u"msi"_qs,     u"ps1"_qs, u"vbs"_qs,  u"wsf"_qs, u"jar"_qs,     u"run"_qs, u"bin"_qs,  u"appimage"_qs,
        u"deb"_qs,     u"rpm"_qs, u"scr"_qs,  u"lnk"_qs, u"command"_qs, u"app"_qs, u"elf"_qs,  u"so"_qs};
    if (suffixes.contains(info.suffix().toLower()))
        return true;
    static const QStringList types = {u"application/x-executable"_qs, u"application/x-pie-executable"_qs,
                                      u"application/x-sharedlib"_qs,  u"application/x-shellscript"_qs,
                                      u"application/x-desktop"_qs,    u"application/x-ms-dos-executable"_qs,
                                      u"application/x-msdownload"_qs, u"application/x-msi"_qs,
                                      u"application/x-perl"_qs,       u"text/x-python"_qs,
                                      u"text/x-python3"_qs,           u"application/x-ruby"_qs,
                                      u"application/java-archive"_qs, u"application/x-executable-script"_qs,
                                      u"application/x-csh"_qs,        u"application/x-appimage"_qs,
                                      u"application/vnd.appimage"_qs};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const QString &name : types) {
        if (type.inherits(name))
            return true;
    }
    return false;
}

QUrl parseAddress(const QString &address)
{
    // Backslashes become slashes only when no scheme leads the text: "docs\intro.md" becomes
    // "docs/intro.md", while "C:\notes.md" matches the scheme pattern and is left as written.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QString text = address.trimmed();
    if (!scheme.match(text).hasMatch())
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl(text, QUrl::TolerantMode);
}

// Decides in steps, the first that applies winning: empty (Nothing), unparsable (Invalid), a bare
// fragment (Anchor), an address with a scheme (Refused, External or UnknownScheme), otherwise a
// relative path resolved against documentFile and then tested on disk.
LinkTarget classify(const QString &href, const std::optional<QString> &documentFile)
{
    LinkTarget target;
    if (href.isEmpty())
        return target;
    const QUrl url = parseAddress(href);
    if (!url.isValid()) {
        target.kind = LinkTarget::Kind::Invalid;
        return target;
    }
    // "#setup" parses with no scheme and no path, so it stays inside the document; the fragment is
    // kept percent-encoded as written.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        target.kind = LinkTarget::Kind::Anchor;
        target.fragment = url.fragment(QUrl::FullyEncoded);
        return target;
    }
    if (!url.scheme().isEmpty()) {
        target.url = url;
        const QString scheme = url.scheme().toLower();
        if (url.isLocalFile()) {
            if (isThisMachine(url.host()))
                target.url.setHost(QString());
            // Desktop openers open the path of a file address on this machine
            // whatever host it names, so the program check never looks at the host.
            const QString path = url.path(QUrl::FullyDecoded);
            if (isProgramOrLauncher(path)) {
                target.kind = LinkTarget::Kind::Refused;
                target.path = path;
                return target;
            }
        }
        // Whatever else the desktop would open may run code (javascript:, a
        // handler some program registered): only these are safe to pass on.
        const bool known = url.isLocalFile() || scheme == u"http" || scheme == u"https" ||
                           scheme == u"mailto" || scheme == u"ftp";
        target.kind = known ? LinkTarget::Kind::External : LinkTarget::Kind::UnknownScheme;
        return target;
    }
    if (!documentFile) {
        target.kind = LinkTarget::Kind::NeedsSavedDocument;
        return target;
    }
    // With documentFile "/docs/notes/x.md", "img/a.png" resolves to "/docs/notes/img/a.png" and
    // "../a.md" to "/docs/a.md".
    QUrl resolved = QUrl::fromLocalFile(*documentFile).resolved(url);
    // A heading named after the file ("notes.md#setup") is reached after opening.
    if (resolved.hasFragment())
        target.fragment = resolved.fragment(QUrl::FullyEncoded);
    // Fragment and query are cleared so toLocalFile() and the url handed to the system name only
    // the file; the query is dropped for good.
    resolved.setFragment(QString());
    resolved.setQuery(QString());
    target.path = resolved.toLocalFile();
    target.url = resolved;
    if (!QFileInfo::exists(target.path)) {
        target.kind = LinkTarget::Kind::FileNotFound;
        return target;
    }
    // Markdown is decided by file name and before the program test, so a Markdown file is opened
    // in the app even when its executable bit is set.
    if (MarkdownFiles::isMarkdownFileName(target.path)) {
        target.kind = LinkTarget::Kind::Markdown;
        return target;
    }
    target.kind = isProgramOrLauncher(target.path) ? LinkTarget::Kind::Refused : LinkTarget::Kind::LocalFile;
    return target;
}

// Two passes, GitHub's slugs first, each with a fresh SlugCounter so duplicate suffixes are
// counted within the pass; a heading is a block whose character format sets a pixel size above
// bodyPixelSize (an unset size reads as 0). Every heading is counted, matching or not, so the
// third "Intro" is reached by "intro-2".
QTextBlock findHeadingBlock(QTextDocument *document, const QString &slug, int bodyPixelSize)
{
    if (!document)
        return {};
    for (const auto slugOf : {&githubSlug, &slugify}) {
        SlugCounter counter;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const int size = block.charFormat().intProperty(QTextFormat::FontPixelSize);
            if (size <= bodyPixelSize)
                continue;
            const QString headingSlug = slugOf(block.text().replace(QChar(0x2028), QLatin1Char('\n')));
            if (headingSlug.isEmpty())
                continue;
            if (counter.anchorFor(headingSlug) == slug)
                return block;
        }
    }
    return {};
}

// Searches in document order; within a block the block-format id property is checked before the
// anchor names of its character fragments, and the first hit wins, placed at the block's start or
// the fragment's start. A null document or empty id gives an invalid block and position -1.
AnchorPlace findIdAnchor(QTextDocument *document, const QString &id)
{
    if (!document || id.isEmpty())
        return {};
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().stringProperty(PreviewDocumentBuilder::kAnchorIdProperty) == id)
            return {block, block.position()};
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && format.anchorNames().contains(id))
                return {block, it.fragment().position()};
        }
    }
    return {};
}

// Same two passes as findHeadingBlock, each with a fresh counter and fence state. Example: in
// "abc\n# Intro\n" (12 characters) the heading starts at offset 4, so slug "intro" gives 4/12,
// about 0.33; results lie in [0, 1).
std::optional<double> headingFractionInSource(const QString &markdown, const QString &slug)
{
    if (markdown.isEmpty())
        return std::nullopt;
    // A heading starts in column one with one to six "#" and at least one white-space character;
    // capture 2, the rest of the line, is slugged as the heading text.
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.*)$"));
    static const QRegularExpression fence(QStringLiteral("^\\s*(```|~~~)"));
    for (const auto slugOf : {&githubSlug, &slugify}) {
        SlugCounter counter;
        bool inFence = false;
        qsizetype offset = 0;
        qsizetype lineStart = 0;
        // Using <= also visits the empty line after a final newline; the last line sets lineStart
        // to size + 1, which ends the loop.
        while (lineStart <= markdown.size()) {
            qsizetype lineEnd = markdown.indexOf(QLatin1Char('\n'), lineStart);
            if (lineEnd < 0)
                lineEnd = markdown.size();
            const QStringView line = QStringView(markdown).mid(lineStart, lineEnd - lineStart);
            if (fence.match(line.toString()).hasMatch()) {
                inFence = !inFence;
            } else if (!inFence) {
                const QStringView content = line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
                const auto match = heading.match(content.toString());
                if (match.hasMatch() && counter.anchorFor(slugOf(match.captured(2))) == slug)
                    return double(offset) / double(markdown.size());
            }
            offset += line.size() + 1;
            lineStart = lineEnd + 1;
        }
    }
    return std::nullopt;
}

} // namespace quillory::PreviewLinks
