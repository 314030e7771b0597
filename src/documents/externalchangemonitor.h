// SPDX-License-Identifier: MIT
#pragma once

#include "documents/filestamp.h"

#include <QObject>

#include <functional>
#include <optional>

class QTimer;

namespace quillory {

class DocumentSession;

// Notices when another program changes the open document's file: every 2 seconds
// it compares the file's stamp with the one taken when the document was read or
// written. The application's own writes are never reported (the session says when
// one is running), and each change is reported once: after a report the monitor
// stays quiet until the stamp is taken again with refreshStamp(), or, while the
// user is being asked about it, until the question is answered.
class ExternalChangeMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 2000;

    // `mayReport` answers whether a change can be put to the user now (the window
    // is shown); while it cannot, a change waits for the next check.
    ExternalChangeMonitor(DocumentSession &session, std::function<bool()> mayReport,
                          QObject *parent = nullptr);
    ~ExternalChangeMonitor() override;

    // Takes the current file's stamp as the known one (nothing when it has no file
    // or the file is gone) and ends the quiet time after a report.
    void refreshStamp();
    // Checks every 2 seconds while the document has a file; restarts the period.
    void start();
    void stop();
    bool isRunning() const;

    // The user is asked about a reported change from now until the question is
    // answered (false). Meanwhile nothing more is reported, even when the stamp
    // is taken again (a mode switch, a save): one question at a time. The answer
    // takes the stamp afresh, so the next change is reported again.
    void setQuestionOpen(bool open);
    bool isQuestionOpen() const { return m_questionOpen; }

    // One check, as the timer runs it.
    void check();

    const std::optional<FileStamp> &knownStamp() const { return m_known; }

signals:
    // The file on disk differs from the known stamp.
    void changedOnDisk();

private:
    DocumentSession &m_session;
    std::function<bool()> m_mayReport;
    QTimer *m_timer;
    std::optional<FileStamp> m_known;
    bool m_reported = false;
    bool m_questionOpen = false;
};

} // namespace quillory
