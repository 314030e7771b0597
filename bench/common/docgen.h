// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace quillory::bench {

// Builds a Markdown document of about `targetBytes` bytes of UTF-8 that exercises
// every construct the editor, the preview and the printer handle: headings,
// paragraphs with emphasis, links and inline code, lists, task lists, tables,
// fenced code, block quotes, footnotes and non-ASCII text. The same size and seed
// always give the same bytes, so figures from different runs compare.
QByteArray generateMarkdown(std::int64_t targetBytes, std::uint32_t seed = 1);

// The same document as text.
QString generateMarkdownText(std::int64_t targetBytes, std::uint32_t seed = 1);

// Oddly shaped documents that stress the layout rather than the parser:
// WideTable is one table of 500 columns (rows added until the size is reached),
// OneLine a single paragraph of plain words without a line break, Footnotes a short paragraph
// per footnote reference followed by all the definitions, DataImage a picture
// given inline as a base64 `data:` address of about the size. The same shape
// and size always give the same bytes.
enum class Shape { WideTable, OneLine, Footnotes, DataImage };

// Reads "wide-table", "one-line", "footnotes", "data-image"; false for anything else.
bool parseShape(const QString &text, Shape *shape);

// The default size of each shape (2 MB, 5 MB, 100 000 footnotes, 20 MB).
std::int64_t defaultShapeSize(Shape shape);

// The shape's document of about `targetBytes` bytes (for Footnotes: that many
// footnotes).
QByteArray generateShape(Shape shape, std::int64_t targetBytes);

// Parses "10KB", "1MB", "10MB", "512" (bytes), "2k", "3m" (powers of 1024).
// Returns -1 for anything else.
std::int64_t parseSize(const QString &text);

} // namespace quillory::bench
