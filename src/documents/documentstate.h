// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace quillory {

// Caret position for the status bar, both counted from 1.
struct CursorPosition
{
    qint64 line = 1;
    qint64 column = 1;
    friend bool operator==(const CursorPosition &, const CursorPosition &) = default;
};

// Word and character counts for the status bar.
struct DocumentStats
{
    qint64 words = 0;
    qint64 characters = 0;
    friend bool operator==(const DocumentStats &, const DocumentStats &) = default;
};

// How a document's file writes its line breaks and whether it starts with a UTF-8
// byte-order mark, taken from the file when it is read. The editor works on line
// feeds only; a save writes them back in the file's own form. New documents use
// line feeds and no mark.
struct FileFormat
{
    bool crlf = false; // CR LF line breaks (by the file's first line break), else LF
    bool byteOrderMark = false;
    friend bool operator==(const FileFormat &, const FileFormat &) = default;
};

// How a document change enters the back/forward history.
enum class HistoryMode { Push, Reset, Replace, None };

// One document of the history: its text as last captured, its saved baseline and
// the preview scroll offset it had in view mode, and the form its file is written in.
struct HistoryEntry
{
    std::optional<QString> file;
    QString text;
    QString savedBaseline;
    double previewScrollOffset = 0;
    FileFormat format;
    bool isDirty() const { return text != savedBaseline; }
};

} // namespace quillory
