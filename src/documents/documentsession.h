// SPDX-License-Identifier: MIT
#pragma once

#include "documents/documenthistory.h"
#include "documents/fileservice.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace quillory {

// Marks the application's own write to the open document for as long as it
// lives, so the change monitor does not take it for another program's. Move-only;
// it may outlive the session that handed it out (a coroutine frame destroyed late).
class OwnWriteScope
{
public:
    OwnWriteScope() = default;
    explicit OwnWriteScope(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
    OwnWriteScope(OwnWriteScope &&other) noexcept : m_count(std::exchange(other.m_count, nullptr)) {}
    OwnWriteScope &operator=(OwnWriteScope &&other) noexcept
    {
        if (this != &other) {
            release();
            m_count = std::exchange(other.m_count, nullptr);
        }
        return *this;
    }
    OwnWriteScope(const OwnWriteScope &) = delete;
    OwnWriteScope &operator=(const OwnWriteScope &) = delete;
    ~OwnWriteScope() { release(); }

    // Ends the write early (before handing over to another flow that takes its own).
    void release()
    {
        if (m_count) {
            Q_ASSERT(*m_count > 0);
            --*m_count;
            m_count.reset();
        }
    }

private:
    std::shared_ptr<int> m_count;
};

// What the window knows about the document it shows, apart from its text: the
// file it belongs to (this is its one owner) and the form that file is written
// in, the text as last saved, the back/forward history, whether a save is running
// and the short message about it, and whether the application itself is writing
// the file right now.
class DocumentSession : public QObject
{
    Q_OBJECT
public:
    explicit DocumentSession(QObject *parent = nullptr);
    ~DocumentSession() override;

    FileService &fileService() { return m_fileService; }
    const FileService &fileService() const { return m_fileService; }
    // The shown document's file; empty for an untitled document. Set when a
    // document is installed, which includes after a successful save, and by nothing
    // else: reads and writes that fail leave it as it was.
    const std::optional<QString> &currentFile() const { return m_currentFile; }
    void setCurrentFile(const std::optional<QString> &file) { m_currentFile = file; }

    // The text as it was last read from or written to the file.
    const QString &savedBaseline() const { return m_savedBaseline; }
    void setSavedBaseline(const QString &baseline) { m_savedBaseline = baseline; }

    // How the current document's file is written: its line breaks and byte-order
    // mark as read, kept through saves; line feeds and no mark for a new document.
    FileFormat fileFormat() const { return m_fileFormat; }
    void setFileFormat(FileFormat format) { m_fileFormat = format; }

    DocumentHistory &history() { return m_history; }
    const DocumentHistory &history() const { return m_history; }

    // Observable values of the save indicator.
    bool isSaving() const { return m_isSaving; }
    void setSaving(bool saving);
    QString saveMessage() const { return m_saveMessage.value_or(QString()); }
    // Shows a message for 2 seconds; nothing clears it at once.
    void setSaveMessage(std::optional<QString> message);

    // Held while the application writes its own document.
    OwnWriteScope ownWrite() { return OwnWriteScope(m_ownWrites); }
    bool isOwnWriteInProgress() const { return *m_ownWrites > 0; }

signals:
    void isSavingChanged(bool isSaving);
    void saveMessageChanged(const QString &message);

private:
    FileService m_fileService;
    std::optional<QString> m_currentFile;
    QString m_savedBaseline;
    FileFormat m_fileFormat;
    DocumentHistory m_history;
    bool m_isSaving = false;
    std::optional<QString> m_saveMessage;
    QTimer *m_saveMessageTimer;
    std::shared_ptr<int> m_ownWrites = std::make_shared<int>(0);
};

} // namespace quillory
