// SPDX-License-Identifier: MIT
#include "documents/documentsession.h"
#include "documents/externalchangemonitor.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillory;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Moves the file's time forward, so the change shows whatever the clock's grain.
void touchLater(const QString &path, int seconds)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(
        f.setFileTime(QFileInfo(path).lastModified().addSecs(seconds), QFileDevice::FileModificationTime));
}

} // namespace

class TestExternalChangeMonitor : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<DocumentSession> m_session;
    std::unique_ptr<ExternalChangeMonitor> m_monitor;
    bool m_mayReport = true;

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("doc.md"));
        writeFile(m_path, "one");
        m_session = std::make_unique<DocumentSession>();
        m_session->setCurrentFile(m_path);
        m_mayReport = true;
        m_monitor = std::make_unique<ExternalChangeMonitor>(*m_session, [this] { return m_mayReport; });
        m_monitor->refreshStamp();
    }

    void aChangeIsReportedOnceUntilTheStampIsTakenAgain()
    {
        QSignalSpy changed(m_monitor.get(), &ExternalChangeMonitor::changedOnDisk);
        m_monitor->check();
        QCOMPARE(changed.size(), 0);

        writeFile(m_path, "one two");
        touchLater(m_path, 5);
        m_monitor->check();
        m_monitor->check();
        QCOMPARE(changed.size(), 1);

        // Answered: the new stamp is the known one; the next change is reported again.
        m_monitor->refreshStamp();
        m_monitor->check();
        QCOMPARE(changed.size(), 1);
        touchLater(m_path, 5);
        m_monitor->check();
        QCOMPARE(changed.size(), 2);
    }

    // While the user is asked about a change, taking the stamp again (a mode
    // switch, a save) reports nothing more; the answer takes the stamp, and the
    // change after it is reported.
    void oneQuestionAtATime()
    {
        QSignalSpy changed(m_monitor.get(), &ExternalChangeMonitor::changedOnDisk);
        touchLater(m_path, 5);
        m_monitor->check();
        QCOMPARE(changed.size(), 1);
        m_monitor->setQuestionOpen(true);
        QVERIFY(m_monitor->isQuestionOpen());
        m_monitor->refreshStamp();
        writeFile(m_path, "one two three");
        touchLater(m_path, 10);
        m_monitor->check();
        m_monitor->refreshStamp();
        m_monitor->check();
        QCOMPARE(changed.size(), 1);

        m_monitor->setQuestionOpen(false);
        m_monitor->check();
        QCOMPARE(changed.size(), 1);
        touchLater(m_path, 5);
        m_monitor->check();
        QCOMPARE(changed.size(), 2);
    }

    void ownWritesAreNotReported()
    {
        QSignalSpy changed(m_monitor.get(), &ExternalChangeMonitor::changedOnDisk);
        {
            OwnWriteScope write = m_session->ownWrite();
            QVERIFY(m_session->isOwnWriteInProgress());
            writeFile(m_path, "saved by us");
            touchLater(m_path, 5);
            m_monitor->check();
            QCOMPARE(changed.size(), 0);
            // The writer takes the stamp once it is done, as a save does.
            m_monitor->refreshStamp();
        }
        QVERIFY(!m_session->isOwnWriteInProgress());
        m_monitor->check();
        QCOMPARE(changed.size(), 0);
    }

    void ownWriteScopesNestAndMove()
    {
        OwnWriteScope outer = m_session->ownWrite();
        {
            OwnWriteScope inner = m_session->ownWrite();
            OwnWriteScope moved = std::move(inner);
            moved.release();
            QVERIFY(m_session->isOwnWriteInProgress());
        }
        QVERIFY(m_session->isOwnWriteInProgress());
        outer.release();
        outer.release();
        QVERIFY(!m_session->isOwnWriteInProgress());
    }

    // A scope that outlives its session (a flow ended late) must not touch freed memory.
    void aScopeMayOutliveTheSession()
    {
        OwnWriteScope write = m_session->ownWrite();
        m_monitor.reset();
        m_session.reset();
        write.release();
    }

    void aChangeWaitsWhileItCannotBeReported()
    {
        QSignalSpy changed(m_monitor.get(), &ExternalChangeMonitor::changedOnDisk);
        m_mayReport = false;
        touchLater(m_path, 5);
        m_monitor->check();
        QCOMPARE(changed.size(), 0);
        m_mayReport = true;
        m_monitor->check();
        QCOMPARE(changed.size(), 1);
    }

    void noFileNoTimerAndNoReport()
    {
        QSignalSpy changed(m_monitor.get(), &ExternalChangeMonitor::changedOnDisk);
        m_monitor->start();
        QVERIFY(m_monitor->isRunning());
        QCOMPARE(m_monitor->knownStamp()->size, 3);

        // The file goes away: nothing to compare, nothing reported.
        QVERIFY(QFile::remove(m_path));
        m_monitor->check();
        QCOMPARE(changed.size(), 0);
        m_monitor->refreshStamp();
        QVERIFY(!m_monitor->knownStamp());

        m_session->setCurrentFile(std::nullopt);
        m_monitor->start();
        QVERIFY(!m_monitor->isRunning());
    }

    // The timer itself: a change shows within one period of 2 seconds.
    void theTimerChecksEveryTwoSeconds()
    {
        QSignalSpy changed(m_monitor.get(), &ExternalChangeMonitor::changedOnDisk);
        m_monitor->start();
        touchLater(m_path, 5);
        QVERIFY(changed.wait(ExternalChangeMonitor::kIntervalMs + 1000));
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestExternalChangeMonitor)
#include "tst_externalchangemonitor.moc"
