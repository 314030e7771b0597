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

// Parses "10KB", "1MB", "10MB", "512" (bytes), "2k", "3m" (powers of 1024).
// Returns -1 for anything else.
std::int64_t parseSize(const QString &text);

} // namespace quillory::bench
