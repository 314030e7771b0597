// SPDX-License-Identifier: MIT
// Markdown text of any kind must give a tree and a preview document, in bounded
// time and memory.
#include "markdown/markdownparser.h"
#include "render/previewdocumentbuilder.h"
#include "render/previewimages.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quillory;

namespace {

int depth(const std::vector<MarkdownNode> &nodes, int level)
{
    int deepest = level;
    for (const auto &node : nodes) {
        if (node.isElement())
            deepest = std::max(deepest, depth(node.children, level + 1));
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The document builder needs fonts; no window is ever shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

static void parseAndBuild(const QByteArray &input)
{
    auto nodes = MarkdownParser::parse(input);
    if (depth(nodes, 0) > MarkdownParser::kMaxDepth)
        __builtin_trap();
    QTextDocument document;
    PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
    // Pictures of an unsaved document: local ones fail at once, as a missing one
    // does, and their placeholders take rows of their own. None is fetched.
    PreviewImages images;
    images.setDocument(&document);
    builder.setImageHandler(
        [&images](QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format) {
            const QString source = image.attribute(QStringLiteral("src"));
            if (resolveImageSource(source, std::nullopt).kind == ImageSource::Kind::Unavailable)
                images.insertImage(cursor, image, format);
        });
    builder.start(std::move(nodes));
    builder.buildAll();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    parseAndBuild(input);
    // The same bytes as raw HTML, as a block and inside inline tags, so the HTML
    // parser and its mapping see every input too.
    parseAndBuild("<div align=\"center\">\n" + input);
    parseAndBuild("x <kbd>" + input + "</kbd> y");
    return 0;
}
