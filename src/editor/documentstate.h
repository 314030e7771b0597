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

// How a document change enters the back/forward history.
enum class HistoryMode { Push, Reset, Replace, None };

// One document of the history: its text as last captured, its saved baseline and
// the preview scroll offset it had in view mode.
struct HistoryEntry
{
    std::optional<QString> file;
    QString text;
    QString savedBaseline;
    double previewScrollOffset = 0;
    bool isDirty() const { return text != savedBaseline; }
};

} // namespace quillory
