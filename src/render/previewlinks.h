// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTextBlock>
#include <QUrl>

#include <optional>

class QTextDocument;

namespace quillory {

// What following a link target means, decided from the target text and the
// current document's file. File tests (existence, executability) are made here.
struct LinkTarget
{
    enum class Kind {
        Nothing,            // empty target
        Invalid,            // not an address: "Sorry, that link is not valid: "
        Anchor,             // "#name": scroll to the heading; `fragment`
        External,           // has a scheme: hand `url` to the system
        NeedsSavedDocument, // relative, but the document has no file
        FileNotFound,       // relative, resolved `path` does not exist
        Markdown,           // relative Markdown file `path` (then `fragment`, when given)
        LocalFile,          // relative other file: hand `url` to the system, name `path`
        Refused,            // a program or launcher: never handed to the system; names `path`
        UnknownScheme,      // a scheme the system is not trusted with (javascript: and the like)
    };
    Kind kind = Kind::Nothing;
    QUrl url;
    QString path;
    QString fragment;
};

namespace PreviewLinks {

// Only web and mail addresses, ftp and local files that are not programs are
// handed to the system.
LinkTarget classify(const QString &href, const std::optional<QString> &documentFile);

// Parses a link or image address as leniently as a browser does: spaces and other
// characters a strict parse refuses are taken as written, and the backslashes of
// a relative Windows-style path separate folders. Invalid only when even that
// gives no address.
QUrl parseAddress(const QString &address);

// True for files the system would run rather than open: the executable bit, or a
// program, script or desktop-launcher type.
bool isProgramOrLauncher(const QString &path);

// The anchor name of a heading text: trimmed, lower-cased, everything but ASCII
// letters, digits, "_", white space and "-" removed, runs of white space as "-".
QString slugify(const QString &text);
// GitHub's anchor name of a heading text: trimmed, lower-cased, everything but
// letters, marks, digits and connectors (such as "_") of any script, "-" and spaces
// removed, each space a "-". Headings are found by it first, then by slugify(), so
// links written either way reach them.
QString githubSlug(const QString &text);

// Heading slugs with duplicate suffixes ("x", "x-1", "x-2", ...), counted in order.
class SlugCounter
{
public:
    // The anchor of the next heading with this slug.
    QString anchorFor(const QString &slug);

private:
    QHash<QString, int> m_seen;
};

// The block of the rendered document whose heading anchor is `slug`: blocks set
// larger than body text count as headings.
QTextBlock findHeadingBlock(QTextDocument *document, const QString &slug, int bodyPixelSize);

// The place of an element's id in the rendered document (a footnote reference, a
// footnote): its block and the position in the document; an invalid block when no
// element has it.
struct AnchorPlace
{
    QTextBlock block;
    int position = -1;
};
AnchorPlace findIdAnchor(QTextDocument *document, const QString &id);

// Where the heading line with anchor `slug` starts in the Markdown source, as a
// fraction of the text's length; none when no heading line matches. Fenced code is
// skipped.
std::optional<double> headingFractionInSource(const QString &markdown, const QString &slug);

} // namespace PreviewLinks

} // namespace quillory
