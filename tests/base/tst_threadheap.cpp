// SPDX-License-Identifier: MIT
#include "base/threadheap.h"

#include <QFile>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <thread>

using namespace quillory;

namespace {

// The mapping that holds `address`, as /proc/self/smaps shows it.
struct Mapping
{
    // Start and end addresses of the mapping, parsed from its hexadecimal "from-to" range.
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    // The four-letter permission field, such as "rw-p".
    QByteArray perms;
    QByteArray flags; // VmFlags
};

// Scans /proc/self/smaps. A header line has at least five words and a first word holding a '-',
// and its range decides whether the mapping contains the address. The VmFlags line after a
// matching header supplies the flags. When the file cannot be opened or no range matches, every
// field stays zero or empty.
Mapping mappingOf(const void *address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    Mapping found;
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0].contains('-') && !line.startsWith("VmFlags")) {
            const QList<QByteArray> range = words[0].split('-');
            const std::uintptr_t from = range[0].toULongLong(nullptr, 16);
            const std::uintptr_t to = range[1].toULongLong(nullptr, 16);
            // Recomputed at every header, so only the VmFlags line belonging to the matching
            // mapping is taken.
            inside = from <= at && at < to;
            if (inside)
                found = {from, to, words[1], {}};
        } else if (inside && line.startsWith("VmFlags:")) {
            // mid(8) drops the "VmFlags:" label and keeps the space-separated flag names.
            found.flags = line.mid(8).simplified();
        }
    }
    return found;
}

bool hasFlag(const Mapping &mapping, const char *flag)
{
    // Splitting on spaces means a flag matches only as a whole word.
    return mapping.flags.split(' ').contains(flag);
}

// Runs `check` on a new thread, whose small blocks come from a heap of its own.
template<typename Check> void onWorker(Check check)
{
    std::thread worker(check);
    worker.join();
}

} // namespace

class TestThreadHeap : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
        QSKIP("glibc's own allocator only");
#endif
    }
    void cleanup()
    {
        // Turns huge pages back off, so each test starts with them unwanted unless it sets them
        // itself.
        threadheap::setHugePagesWanted(false);
    }

    void aThreadHeapIsOpenedWholeWithHugePages()
    {
        threadheap::setHugePagesWanted(true);
        onWorker([] {
            void *block = std::calloc(1, 100);
            // Rounds the block's address down to a multiple of kHeapSize, which the test expects
            // to be where the thread's heap starts.
            const auto base = reinterpret_cast<std::uintptr_t>(block) & ~(threadheap::kHeapSize - 1);
            const Mapping before = mappingOf(block);
            // The allocator's shape: only the start of the heap is open.
            QCOMPARE(before.from, base);
            QVERIFY(before.to < base + threadheap::kHeapSize);
            QVERIFY(!hasFlag(before, "hg"));

            // Afterwards the whole kHeapSize range must be a single rw-p mapping that carries
            // smaps' "hg" flag, which marks memory advised for huge pages.
            threadheap::adviseHeapOf(block);
            const Mapping after = mappingOf(block);
            QCOMPARE(after.from, base);
            QCOMPARE(after.to, base + threadheap::kHeapSize);
            QCOMPARE(after.perms, QByteArray("rw-p"));
            QVERIFY2(hasFlag(after, "hg"), after.flags.constData());
            // The opened part can be written to.
            static_cast<char *>(reinterpret_cast<void *>(after.to - 1))[0] = 1;
            std::free(block);
        });
    }

    void nothingChangesUnlessHugePagesAreWanted()
    {
        // Huge pages are still unwanted here, so adviseHeapOf must leave the mapping's end and
        // flags exactly as they were.
        onWorker([] {
            void *block = std::calloc(1, 100);
            const Mapping before = mappingOf(block);
            threadheap::adviseHeapOf(block);
            const Mapping after = mappingOf(block);
            QCOMPARE(after.to, before.to);
            QCOMPARE(after.flags, before.flags);
            std::free(block);
        });
    }

    // Memory outside thread heaps, namely the main heap and this program's code, must keep its
    // start, permissions and flags. The end is not compared because the main heap may grow
    // meanwhile.
    void whatIsNotAThreadHeapIsLeftAlone()
    {
        threadheap::setHugePagesWanted(true);
        // The main heap (which may grow meanwhile), and this program's own code.
        void *mainBlock = std::calloc(1, 100);
        const void *code = reinterpret_cast<const void *>(&mappingOf);
        for (const void *address : {static_cast<const void *>(mainBlock), code}) {
            const Mapping before = mappingOf(address);
            threadheap::adviseHeapOf(address);
            const Mapping after = mappingOf(address);
            QCOMPARE(after.from, before.from);
            QCOMPARE(after.perms, before.perms);
            QCOMPARE(after.flags, before.flags);
        }
        std::free(mainBlock);
    }
};

// QTEST_GUILESS_MAIN: only allocation and /proc are involved.
QTEST_GUILESS_MAIN(TestThreadHeap)
#include "tst_threadheap.moc"
