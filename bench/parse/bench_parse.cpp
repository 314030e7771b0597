// SPDX-License-Identifier: MIT
// bench_parse [SIZE...]: the Markdown parse alone (text -> element tree) for generated
// documents: wall time and processor time of the parsing thread (median and fastest of
// BENCH_RUNS runs, 5 by default), the heap the finished tree holds, its node counts and
// a digest of the whole tree (tags, attributes, text, shape), so that two builds of the
// parser can be checked to give the same tree. BENCH_FILE=doc.md measures that document
// in place of the generated one.
#include "docgen.h"

#include "app/startup.h"
#include "markdown/markdownparser.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <vector>

using namespace quillory;

namespace {

// Processor time of the calling thread in milliseconds; the parse runs on this thread, so the
// difference around it leaves out the time other processes held the core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The bytes the allocator has handed out and not had back, in MiB: heap in use plus separately
// mapped blocks.
double heapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Counts
{
    size_t elements = 0;
    size_t texts = 0;
    size_t attributes = 0;
    size_t characters = 0;
};

// Writes the length before the UTF-16 code units (two bytes each), so "ab" then "c" and "a" then
// "bc" feed the hash different bytes.
void addString(QCryptographicHash &hash, const QString &text)
{
    const qint64 size = text.size();
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.constData()), size * 2));
}

// Depth first: a kind marker, the text or tag, the attribute count and pairs, then the child count
// before the children. The counts fix the shape, so trees with the same strings nested differently
// give different digests.
void digest(const MarkdownNode &node, QCryptographicHash &hash, Counts &counts)
{
    hash.addData(node.isText() ? QByteArrayView("T") : QByteArrayView("E"));
    if (node.isText()) {
        ++counts.texts;
        counts.characters += size_t(node.text.size());
        addString(hash, node.text);
    } else {
        ++counts.elements;
        addString(hash, node.tag);
    }
    const qint64 attributes = node.attributes.size();
    counts.attributes += size_t(attributes);
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&attributes), sizeof attributes));
    for (const auto &[name, value] : node.attributes) {
        addString(hash, name);
        addString(hash, value);
    }
    const qint64 children = qint64(node.children.size());
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&children), sizeof children));
    for (const MarkdownNode &child : node.children)
        digest(child, hash, counts);
}

// Sorts a copy; for an even count it takes the upper middle (four values give index 2), and an
// empty vector gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tuneMemoryAllocator(); // as the application does at start-up
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {u"1MB"_qs, u"10MB"_qs};
    // Zero or a negative value is allowed here; the loop below still makes one run, so the
    // fastest-run lookups always have an element.
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;

    for (const QString &sizeText : sizes) {
        QByteArray utf8;
        // The same file is read again for every size argument; if it fails to open, the text stays
        // empty and the empty text is parsed.
        if (qEnvironmentVariableIsSet("BENCH_FILE")) {
            QFile file(qEnvironmentVariable("BENCH_FILE"));
            if (file.open(QIODevice::ReadOnly))
                utf8 = file.readAll();
        } else {
            utf8 = bench::generateMarkdown(bench::parseSize(sizeText));
        }
        // The byte count is of the UTF-8 text that is parsed, not the size asked for.
        std::printf("== %s (%lld bytes)\n", qPrintable(sizeText), static_cast<long long>(utf8.size()));

        std::vector<double> walls;
        std::vector<double> cpus;
        double treeMiB = 0;
        QByteArray sum;
        Counts counts;
        for (int i = 0; i < std::max(runs, 1); ++i) {
            // Read before the timers start, so the heap query is not in the timed span.
            const double heapBefore = heapMiB();
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuMs();
            std::vector<MarkdownNode> nodes = MarkdownParser::parse(utf8);
            cpus.push_back(threadCpuMs() - cpuBefore);
            walls.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Only the first run measures the heap and hashes the tree. `nodes` is still alive
            // here, so the heap difference is what the finished tree holds, and the hashing stays
            // outside the timed span.
            if (i == 0) {
                treeMiB = heapMiB() - heapBefore;
                QCryptographicHash hash(QCryptographicHash::Sha1);
                for (const MarkdownNode &node : nodes)
                    digest(node, hash, counts);
                sum = hash.result().toHex();
            }
        }
        std::printf("parse %9.1f ms wall (fastest %.1f), %.1f ms processor (fastest %.1f), %d runs\n",
                    median(walls), *std::min_element(walls.begin(), walls.end()), median(cpus),
                    *std::min_element(cpus.begin(), cpus.end()), int(walls.size()));
        std::printf("tree  %9.1f MiB heap, %zu elements, %zu text nodes, %zu attributes, %zu characters, "
                    "node %zu bytes\n",
                    treeMiB, counts.elements, counts.texts, counts.attributes, counts.characters,
                    sizeof(MarkdownNode));
        std::printf("digest %s\n", sum.constData());
        std::fflush(stdout);
    }
    return 0;
}
