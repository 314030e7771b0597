// SPDX-License-Identifier: MIT
#include "markdown/markdownparser.h"
#include "render/previewdocumentbuilder.h"
#include "render/previewlinks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace quillory;

namespace {

// Creates or truncates the file at `path` and writes `bytes` into it. With `executable` set, it
// adds only the owner-execute bit to whatever permissions the new file already had. The classify
// fixture uses this for `tool` alone.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// The rendered view's document of `markdown`, built whole.
void build(QTextDocument &document, const QString &markdown)
{
    // Headings are laid out with the light scheme's style. headingBlocksWithDuplicates depends on
    // that style setting an h4 at body size.
    PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
    // The parsed nodes go to start before buildAll runs, so the document is complete when this
    // helper returns.
    builder.start(MarkdownParser::parse(markdown));
    builder.buildAll();
}

} // namespace

class TestPreviewLinks : public QObject
{
    Q_OBJECT
private slots:
    // The expected slugs follow these rules: trim, lowercase, keep ASCII letters, digits, hyphens
    // and underscores, drop everything else, and turn each run of whitespace into one hyphen. For
    // example, "Café München" loses é and ü and becomes "caf-mnchen".
    void slugify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("words") << u"Getting Started"_qs << u"getting-started"_qs;
        QTest::newRow("punctuation") << u"Hello, World!"_qs << u"hello-world"_qs;
        QTest::newRow("ampersand") << u"Q&A"_qs << u"qa"_qs;
        // "a & b" drops the ampersand, which leaves two spaces side by side. They collapse into a
        // single hyphen, giving "a-b". githubSlug gives a different result for the same kind of
        // input.
        QTest::newRow("spaced punctuation collapses") << u"a & b"_qs << u"a-b"_qs;
        QTest::newRow("trimmed first") << u"  Title  "_qs << u"title"_qs;
        QTest::newRow("non-ASCII letters dropped") << u"Caf\u00e9 M\u00fcnchen"_qs << u"caf-mnchen"_qs;
        QTest::newRow("hyphens and underscores kept")
            << u"snake_case-and-kebab"_qs << u"snake_case-and-kebab"_qs;
        QTest::newRow("digits") << u"Version 2.0"_qs << u"version-20"_qs;
        QTest::newRow("tabs and line breaks") << u"a\t\nb"_qs << u"a-b"_qs;
        // A title with nothing to keep yields an empty slug, not a fallback name.
        QTest::newRow("only punctuation") << u"!!!"_qs << QString();
    }

    void slugify()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(PreviewLinks::slugify(text), slug);
    }

    // Each slug is counted on its own. The first use comes back bare, and each repeat gets the
    // next number, so "other" in between does not shift the numbering of "intro".
    void duplicateSlugsGetSuffixes()
    {
        PreviewLinks::SlugCounter counter;
        // First sight of "intro", so no suffix.
        QCOMPARE(counter.anchorFor(u"intro"_qs), u"intro"_qs);
        QCOMPARE(counter.anchorFor(u"other"_qs), u"other"_qs);
        QCOMPARE(counter.anchorFor(u"intro"_qs), u"intro-1"_qs);
        QCOMPARE(counter.anchorFor(u"intro"_qs), u"intro-2"_qs);
    }

    // Every href is classified twice, once against a saved document (doc/readme.md) and once with
    // none. A "DIR" in href or detail is replaced by the temporary folder at run time. Kinds are
    // carried as int so the column needs no metatype for LinkTarget::Kind.
    void classify_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail"); // fragment, path file name or URL
        using K = LinkTarget::Kind;
        // An empty href is Nothing even when a document is saved.
        QTest::newRow("empty") << QString() << true << int(K::Nothing) << QString();
        // A space in the host makes the address Invalid. A space in a web path is encoded instead,
        // as the "web address with a space" row shows.
        QTest::newRow("not a uri") << u"http://exa mple.com"_qs << true << int(K::Invalid) << QString();
        // The fragment is returned as written: it is neither slugified nor lowercased.
        QTest::newRow("anchor") << u"#Setup-Steps"_qs << true << int(K::Anchor) << u"Setup-Steps"_qs;
        // Percent escapes in an anchor are not decoded either.
        QTest::newRow("percent-encoded anchor stays encoded")
            << u"#caf%C3%A9"_qs << true << int(K::Anchor) << u"caf%C3%A9"_qs;
        QTest::newRow("web") << u"https://example.com/a?b#c"_qs << false << int(K::External)
                             << u"https://example.com/a?b#c"_qs;
        QTest::newRow("mail") << u"mailto:someone@example.com"_qs << false << int(K::External)
                              << u"mailto:someone@example.com"_qs;
        // A relative name has no folder to resolve against until the document is saved.
        QTest::newRow("relative while unsaved")
            << u"other.md"_qs << false << int(K::NeedsSavedDocument) << QString();
        QTest::newRow("markdown next to document")
            << u"other.md"_qs << true << int(K::Markdown) << u"other.md"_qs;
        // The extension test ignores case and accepts .md, .markdown and .mkd.
        QTest::newRow("capital extension") << u"UPPER.MD"_qs << true << int(K::Markdown) << u"UPPER.MD"_qs;
        QTest::newRow("long extension")
            << u"long.markdown"_qs << true << int(K::Markdown) << u"long.markdown"_qs;
        QTest::newRow("mkd extension") << u"short.mkd"_qs << true << int(K::Markdown) << u"short.mkd"_qs;
        QTest::newRow("mkd extension in capitals")
            << u"SHOUT.MKD"_qs << true << int(K::Markdown) << u"SHOUT.MKD"_qs;
        // The path is percent-decoded, so the file on disk is "with space.md" in doc/sub.
        QTest::newRow("markdown in subfolder with spaces")
            << u"sub/with%20space.md"_qs << true << int(K::Markdown) << u"with space.md"_qs;
        // The path resolves out of doc into the temporary folder itself, where up.md is written.
        QTest::newRow("parent folder") << u"../up.md"_qs << true << int(K::Markdown) << u"up.md"_qs;
        // For Markdown the detail is the file name joined with "#" and the fragment.
        QTest::newRow("markdown with heading")
            << u"other.md#Part-Two"_qs << true << int(K::Markdown) << u"other.md#Part-Two"_qs;
        // A missing file still gets an absolute path, which the classify test checks.
        QTest::newRow("missing markdown") << u"gone.md"_qs << true << int(K::FileNotFound) << u"gone.md"_qs;
        QTest::newRow("other file to the system")
            << u"paper.pdf"_qs << true << int(K::LocalFile) << u"paper.pdf"_qs;
        // `tool` carries the owner-execute bit. run.sh and app.desktop are written without it and
        // are still expected to be refused.
        QTest::newRow("executable refused") << u"tool"_qs << true << int(K::Refused) << u"tool"_qs;
        QTest::newRow("script refused") << u"run.sh"_qs << true << int(K::Refused) << u"run.sh"_qs;
        QTest::newRow("launcher refused")
            << u"app.desktop"_qs << true << int(K::Refused) << u"app.desktop"_qs;
        // A file URI names an absolute path, so it is classified without a saved document. A
        // launcher is refused even when reached this way.
        QTest::newRow("file uri launcher refused")
            << u"file://DIR/doc/app.desktop"_qs << false << int(K::Refused) << u"app.desktop"_qs;
        // A Markdown file given by file URI goes to the system, not to the app. Its empty detail
        // skips the URL comparison.
        QTest::newRow("file uri markdown goes to the system")
            << u"file://DIR/doc/other.md"_qs << false << int(K::External) << QString();
        QTest::newRow("file uri document goes to the system")
            << u"file://DIR/doc/paper.pdf"_qs << false << int(K::External) << QString();
        // This machine by name or loopback address is no host at all.
        QTest::newRow("localhost program refused")
            << u"file://localhostDIR/doc/tool"_qs << false << int(K::Refused) << u"tool"_qs;
        // Since "DIR" starts with a slash, each of these rows becomes a file URI with that host
        // followed by the temporary folder's path.
        QTest::newRow("localhost in capitals refused")
            << u"file://LOCALHOSTDIR/doc/run.sh"_qs << false << int(K::Refused) << u"run.sh"_qs;
        QTest::newRow("loopback address refused")
            << u"file://127.0.0.1DIR/doc/app.desktop"_qs << false << int(K::Refused) << u"app.desktop"_qs;
        QTest::newRow("ipv6 loopback refused")
            << u"file://[::1]DIR/doc/run.sh"_qs << false << int(K::Refused) << u"run.sh"_qs;
        // With a localhost host the URL handed on is expected to lose its host.
        QTest::newRow("localhost document goes to the system without host")
            << u"file://localhostDIR/doc/paper.pdf"_qs << false << int(K::External)
            << u"file://DIR/doc/paper.pdf"_qs;
        // Desktop openers open the path of a file address here whatever its host.
        QTest::newRow("other host naming a program here refused")
            << u"file://elsewhere.exampleDIR/doc/run.sh"_qs << false << int(K::Refused) << u"run.sh"_qs;
        // With any other host, the URL is expected to be passed on with the host intact.
        QTest::newRow("other host document goes to the system")
            << u"file://elsewhere.exampleDIR/doc/paper.pdf"_qs << false << int(K::External)
            << u"file://elsewhere.exampleDIR/doc/paper.pdf"_qs;
        // Addresses a strict parse refuses, read as a browser would.
        QTest::newRow("angle-bracket address with a space")
            << u"my notes.md"_qs << true << int(K::Markdown) << u"my notes.md"_qs;
        // Backslashes are read as folder separators here.
        QTest::newRow("windows-style folders")
            << u"sub\\with space.md"_qs << true << int(K::Markdown) << u"with space.md"_qs;
        QTest::newRow("windows-style parent") << u"..\\up.md"_qs << true << int(K::Markdown) << u"up.md"_qs;
        // Brackets and braces are kept as part of the file name.
        QTest::newRow("brackets and braces in a name")
            << u"odd [1] {x}.md"_qs << true << int(K::Markdown) << u"odd [1] {x}.md"_qs;
        QTest::newRow("missing file with a space")
            << u"no such.md"_qs << true << int(K::FileNotFound) << u"no such.md"_qs;
        // The space in the path comes out as %20 in the fully encoded URL.
        QTest::newRow("web address with a space")
            << u"https://example.com/a b"_qs << true << int(K::External) << u"https://example.com/a%20b"_qs;
        // Only known schemes reach the system.
        QTest::newRow("ftp") << u"ftp://example.com/f.txt"_qs << true << int(K::External)
                             << u"ftp://example.com/f.txt"_qs;
        // The scheme comes back lowercased, and an empty path becomes "/".
        QTest::newRow("scheme in capitals")
            << u"HTTPS://example.com/"_qs << true << int(K::External) << u"https://example.com/"_qs;
        // javascript, data and any other scheme not on the known list are UnknownScheme, whatever
        // their case. For these only the kind is compared.
        QTest::newRow("javascript") << u"javascript:alert(1)"_qs << true << int(K::UnknownScheme)
                                    << QString();
        QTest::newRow("javascript in capitals")
            << u"JavaScript:alert(1)"_qs << true << int(K::UnknownScheme) << QString();
        QTest::newRow("data") << u"data:text/html,<script>alert(1)</script>"_qs << true
                              << int(K::UnknownScheme) << QString();
        // A scheme the system may have a handler for is still refused as unknown.
        QTest::newRow("registered handler")
            << u"steam://run/10"_qs << false << int(K::UnknownScheme) << QString();
        // "C:" parses as a scheme named C, so a drive-letter path is never resolved as a file.
        QTest::newRow("drive letter reads as a scheme")
            << u"C:\\docs\\other.md"_qs << true << int(K::UnknownScheme) << QString();
    }

    // Each row gets a fresh temporary tree: doc/ holds the saved readme.md and the link targets,
    // doc/sub/ holds "with space.md", and up.md sits one level above doc.
    void classify()
    {
        QFETCH(QString, href);
        QFETCH(bool, saved);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        // One mkpath call creates both doc and doc/sub.
        QVERIFY(QDir(dir.path()).mkpath(u"doc/sub"_qs));
        const QString doc = dir.filePath(u"doc"_qs);
        writeFile(doc + u"/readme.md"_qs, "# Readme");
        writeFile(doc + u"/other.md"_qs, "# Other");
        writeFile(doc + u"/UPPER.MD"_qs, "# Upper");
        writeFile(doc + u"/long.markdown"_qs, "# Long");
        writeFile(doc + u"/short.mkd"_qs, "# Short");
        writeFile(doc + u"/SHOUT.MKD"_qs, "# Shout");
        writeFile(doc + u"/sub/with space.md"_qs, "# Sub");
        writeFile(doc + u"/my notes.md"_qs, "# Notes");
        writeFile(doc + u"/odd [1] {x}.md"_qs, "# Odd");
        writeFile(dir.filePath(u"up.md"_qs), "# Up");
        writeFile(doc + u"/paper.pdf"_qs, "%PDF-1.4\n");
        // The literal is split in two because a hex escape takes every hex digit that follows it.
        // Written as one literal, \x7fE would be read as a single escape.
        writeFile(doc + u"/tool"_qs,
                  "\x7f"
                  "ELF",
                  true);
        writeFile(doc + u"/run.sh"_qs, "#!/bin/sh\necho hi\n");
        writeFile(doc + u"/app.desktop"_qs, "[Desktop Entry]\nExec=xterm\n");
        // The same folder is substituted into both href and detail, so the rows can name absolute
        // paths from this run.
        href.replace(u"DIR"_qs, dir.path());
        detail.replace(u"DIR"_qs, dir.path());

        // `saved` decides whether classify gets readme.md's path or std::nullopt.
        const LinkTarget target = PreviewLinks::classify(
            href, saved ? std::optional<QString>(doc + u"/readme.md"_qs) : std::nullopt);
        QCOMPARE(int(target.kind), kind);
        // Only the detail that fits the kind is compared. Nothing, Invalid, NeedsSavedDocument and
        // UnknownScheme fall to default, where the kind alone is checked.
        switch (target.kind) {
        case LinkTarget::Kind::Anchor:
            QCOMPARE(target.fragment, detail);
            break;
        case LinkTarget::Kind::External:
            if (!detail.isEmpty())
                QCOMPARE(target.url.toString(QUrl::FullyEncoded), detail);
            break;
        case LinkTarget::Kind::Markdown:
            // A Markdown target must exist on disk, and the failure message prints the path.
            QVERIFY2(QFile::exists(target.path), qPrintable(target.path));
            // For the "other.md#Part-Two" row, this gives the file name "other.md", then "#", then
            // "Part-Two".
            QCOMPARE(QFileInfo(target.path).fileName() +
                         (target.fragment.isEmpty() ? QString() : u"#"_qs + target.fragment),
                     detail);
            break;
        case LinkTarget::Kind::FileNotFound:
        case LinkTarget::Kind::LocalFile:
        case LinkTarget::Kind::Refused:
            QCOMPARE(QFileInfo(target.path).fileName(), detail);
            // Relative hrefs must therefore come back resolved to an absolute path.
            QVERIFY(QFileInfo(target.path).isAbsolute());
            break;
        default:
            break;
        }
    }

    // Unlike slugify, these rules keep non-ASCII letters (lowercased) and turn each space into its
    // own hyphen. "C++ / Rust" drops "+", "+" and "/" but keeps both spaces, giving "c--rust".
    void githubSlug_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("ascii words") << u"Hello, World!"_qs << u"hello-world"_qs;
        QTest::newRow("accents kept") << u"Español rápido"_qs << u"español-rápido"_qs;
        QTest::newRow("greek") << u"Σύνοψη"_qs << u"σύνοψη"_qs;
        QTest::newRow("cjk") << u"安装 指南"_qs << u"安装-指南"_qs;
        QTest::newRow("each space a hyphen") << u"C++ / Rust"_qs << u"c--rust"_qs;
        QTest::newRow("ampersand dropped") << u"Q&A"_qs << u"qa"_qs;
        QTest::newRow("connector kept") << u"snake_case and-dash"_qs << u"snake_case-and-dash"_qs;
        // Dots are dropped, so "1.2 Notes" becomes "12-notes".
        QTest::newRow("digits and dots") << u"1.2 Notes"_qs << u"12-notes"_qs;
        // Trimming comes before anything is dropped. The emoji goes, but the space after it stays
        // and becomes the leading hyphen of "-launch".
        QTest::newRow("emoji dropped, its space kept") << u"🚀 Launch"_qs << u"-launch"_qs;
        QTest::newRow("trimmed") << u"  Title  "_qs << u"title"_qs;
    }

    void githubSlug()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(PreviewLinks::githubSlug(text), slug);
    }

    // Links written with GitHub's anchors reach their headings; those written with
    // the older slugs still do.
    void headingBlocksByEitherSlug_data()
    {
        // The sourceLine must appear in the fixed markdown. Its hashes give the expected heading
        // level and its remaining text the block's text.
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("sourceLine"); // the heading's line in kEitherSlug
        QTest::newRow("github, accents") << u"español"_qs << u"# Español\n"_qs;
        QTest::newRow("older, accents dropped") << u"espaol"_qs << u"# Español\n"_qs;
        QTest::newRow("github, slash between spaces") << u"build--run"_qs << u"## Build / Run\n"_qs;
        QTest::newRow("older, one hyphen") << u"build-run"_qs << u"## Build / Run\n"_qs;
        QTest::newRow("github, cjk") << u"安装"_qs << u"## 安装\n"_qs;
        // The second "Español" heading is an h2 and takes the "-1" suffix.
        QTest::newRow("github duplicate suffix") << u"español-1"_qs << u"## Español\n"_qs;
    }

    void headingBlocksByEitherSlug()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, sourceLine);
        // Each row's sourceLine first occurs at its own heading, so indexOf gives that heading's
        // offset.
        const QString markdown = u"# Español\n\n## Build / Run\n\n## 安装\n\n## Español\n\nend\n"_qs;
        const qsizetype line = markdown.indexOf(sourceLine);
        QVERIFY(line >= 0);
        QTextDocument document;
        build(document, markdown);
        // Blocks set at body size are not taken for headings.
        const QTextBlock block = PreviewLinks::findHeadingBlock(&document, anchor, PreviewStyle::kBodySize);
        QVERIFY(block.isValid());
        // The index of the first space equals the number of hashes. For "## Build / Run\n", the
        // space is at index 2, so the level is 2 and the text is "Build / Run" once the newline is
        // chopped.
        const qsizetype hashes = sourceLine.indexOf(u' ');
        QCOMPARE(block.text(), sourceLine.mid(hashes + 1).chopped(1));
        QCOMPARE(block.blockFormat().headingLevel(), int(hashes));
        // The placement from the source finds the same heading line.
        const auto fraction = PreviewLinks::headingFractionInSource(markdown, anchor);
        // The fraction is the heading line's character offset over the whole text's length. "#
        // Español\n" starts at 0, which gives 0.0.
        QVERIFY(fraction);
        QCOMPARE(*fraction, double(line) / double(markdown.size()));
    }

    // Duplicate counting runs across heading levels, and only headings are ever matched.
    void headingBlocksWithDuplicates()
    {
        QTextDocument document;
        build(document, u"# Intro\n\ntext\n\n## Intro\n\n### Hello, World!\n\n#### Small\n"_qs);
        const auto find = [&](const QString &slug) {
            return PreviewLinks::findHeadingBlock(&document, slug, PreviewStyle::kBodySize);
        };
        QCOMPARE(find(u"intro"_qs).text(), u"Intro"_qs);
        QCOMPARE(find(u"intro"_qs).blockFormat().headingLevel(), 1);
        // The h2 "Intro" repeats the h1's slug, so it answers to "intro-1".
        QCOMPARE(find(u"intro-1"_qs).blockFormat().headingLevel(), 2);
        QCOMPARE(find(u"hello-world"_qs).text(), u"Hello, World!"_qs);
        // h4 is set at body size, so only the source placement finds it.
        QVERIFY(!find(u"small"_qs).isValid());
        QVERIFY(!find(u"text"_qs).isValid());
    }

    // Each fraction is the heading line's offset over the text length. In the "fence hides
    // headings" row, the "# C" inside the fence is skipped, and the real one starts at 12 of 16.
    void headingFractionInSource_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("slug");
        // Any negative value means no heading is expected.
        QTest::addColumn<double>("fraction"); // -1: none
        QTest::newRow("first line") << u"# A\nbody\n"_qs << u"a"_qs << 0.0;
        QTest::newRow("later line") << u"xxxx\n## B\n"_qs << u"b"_qs << 5.0 / 10;
        QTest::newRow("fence hides headings") << u"```\n# C\n```\n# C\n"_qs << u"c"_qs << 12.0 / 16;
        // "d-1" names the second "# D", which starts at character 4 of 8.
        QTest::newRow("duplicate suffix") << u"# D\n# D\n"_qs << u"d-1"_qs << 4.0 / 8;
        // Each CRLF line ending counts two characters. "x\r\n" is 3 long, so "# E" starts at 3 of
        // 8.
        QTest::newRow("crlf lines") << u"x\r\n# E\r\n"_qs << u"e"_qs << 3.0 / 8;
        QTest::newRow("no such heading") << u"# F\n"_qs << u"g"_qs << -1.0;
        QTest::newRow("empty text") << QString() << u"a"_qs << -1.0;
        // Hashes not followed by a space do not open a heading.
        QTest::newRow("needs space after hashes") << u"#nospace\n"_qs << u"nospace"_qs << -1.0;
    }

    void headingFractionInSource()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, slug);
        QFETCH(double, fraction);
        const auto found = PreviewLinks::headingFractionInSource(markdown, slug);
        // A negative fraction expects std::nullopt. Otherwise the returned value is compared.
        if (fraction < 0) {
            QVERIFY(!found);
        } else {
            QVERIFY(found);
            QCOMPARE(*found, fraction);
        }
    }
};

// This uses the GUI main because the tests build text documents with fonts.
QTEST_MAIN(TestPreviewLinks)
#include "tst_previewlinks.moc"
