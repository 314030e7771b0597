// SPDX-License-Identifier: MIT
#include "documents/documentsession.h"

#include <QTimer>

namespace quillory {

// One timer is made per session and owned through the parent; it clears the message 2 seconds
// after the last set.
DocumentSession::DocumentSession(QObject *parent) : QObject(parent), m_saveMessageTimer(new QTimer(this))
{
    m_saveMessageTimer->setSingleShot(true);
    m_saveMessageTimer->setInterval(2000);
    connect(m_saveMessageTimer, &QTimer::timeout, this, [this] { setSaveMessage(std::nullopt); });
}

DocumentSession::~DocumentSession() = default;

void DocumentSession::setSaving(bool saving)
{
    if (m_isSaving == saving)
        return;
    m_isSaving = saving;
    emit isSavingChanged(saving);
}

void DocumentSession::setSaveMessage(std::optional<QString> message)
{
    const bool changed = m_saveMessage != message;
    m_saveMessage = std::move(message);
    // Every call restarts the 2-second period, and nullopt leaves the timer stopped.
    m_saveMessageTimer->stop();
    if (m_saveMessage)
        m_saveMessageTimer->start();
    if (changed)
        emit saveMessageChanged(saveMessage());
}

} // namespace quillory
