// SPDX-License-Identifier: MIT
#include "documents/externalchangemonitor.h"

#include "documents/documentsession.h"

#include <QFileInfo>
#include <QTimer>

namespace quillory {

ExternalChangeMonitor::ExternalChangeMonitor(DocumentSession &session, std::function<bool()> mayReport,
                                             QObject *parent)
    : QObject(parent), m_session(session), m_mayReport(std::move(mayReport)), m_timer(new QTimer(this))
{
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ExternalChangeMonitor::check);
}

ExternalChangeMonitor::~ExternalChangeMonitor() = default;

void ExternalChangeMonitor::refreshStamp()
{
    if (!m_questionOpen)
        m_reported = false;
    const std::optional<QString> &file = m_session.currentFile();
    if (!file || !QFileInfo::exists(*file)) {
        m_known.reset();
        return;
    }
    // A file that exists but cannot be read keeps the stamp it had.
    if (const auto stamp = FileStamp::of(*file))
        m_known = stamp;
}

void ExternalChangeMonitor::setQuestionOpen(bool open)
{
    if (open == m_questionOpen)
        return;
    m_questionOpen = open;
    if (open)
        m_reported = true;
    else
        refreshStamp();
}

void ExternalChangeMonitor::start()
{
    stop();
    if (!m_session.currentFile())
        return;
    m_timer->start();
}

void ExternalChangeMonitor::stop()
{
    m_timer->stop();
}

bool ExternalChangeMonitor::isRunning() const
{
    return m_timer->isActive();
}

void ExternalChangeMonitor::check()
{
    // Our own save is under way: its write is not another program's change, and
    // the stamp is taken again as soon as it is done.
    if (m_reported || m_session.isOwnWriteInProgress() || (m_mayReport && !m_mayReport()))
        return;
    const std::optional<QString> &file = m_session.currentFile();
    if (!file || !QFileInfo::exists(*file))
        return;
    const std::optional<FileStamp> stamp = FileStamp::of(*file);
    if (!stamp)
        return;
    if (!m_known) {
        m_known = stamp;
        return;
    }
    if (*stamp == *m_known)
        return;
    m_reported = true;
    emit changedOnDisk();
}

} // namespace quillory
