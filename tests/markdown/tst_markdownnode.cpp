// SPDX-License-Identifier: MIT
#include "markdown/markdownnode.h"

#include <QTest>

#include <thread>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

// Builds `count` attributes in order, the i-th named "name<i>" with value "value<i>", so any
// reordering or loss shows up when the result is listed; a count of 0 gives an empty set.
MarkdownAttributes numbered(int count)
{
    MarkdownAttributes attributes;
    for (int i = 0; i < count; ++i)
        attributes.append({u"name%1"_s.arg(i), u"value%1"_s.arg(i)});
    return attributes;
}

// Flattens attributes to "name=value" strings in iteration order, so one QStringList comparison
// checks both the contents and their order.
QStringList listed(const MarkdownAttributes &attributes)
{
    QStringList result;
    for (const auto &[name, value] : attributes)
        result << name + u'=' + value;
    return result;
}

// The list that listed(numbered(count)) must equal: for a count of 2 that is "name0=value0",
// "name1=value1", and for 0 an empty list.
QStringList expectedList(int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result << u"name%1=value%1"_s.arg(i);
    return result;
}

} // namespace

class TestMarkdownNode : public QObject
{
    Q_OBJECT
private slots:
    // A node is an element exactly when it was made as one, whatever its name.
    void kindFollowsHowTheNodeWasMade()
    {
        // A default-constructed node is a text node.
        QVERIFY(MarkdownNode().isText());
        QVERIFY(MarkdownNode::makeText(u"p"_s).isText());
        QVERIFY(MarkdownNode::makeText(QString()).isText());
        // A text node whose text is "p" still does not count as a "p" element: is() goes by the
        // node's kind, not by its text.
        QVERIFY(!MarkdownNode::makeText(u"p"_s).is(QLatin1String("p")));
        QVERIFY(MarkdownNode::makeElement(u"p"_s).isElement());
        QVERIFY(MarkdownNode::makeElement(u"p"_s).is(QLatin1String("p")));
        // Empty, null and default tags all still make elements, so the kind never depends on the
        // name.
        QVERIFY(MarkdownNode::makeElement(u""_s).isElement());
        QVERIFY(MarkdownNode::makeElement(QString()).isElement());
        QVERIFY(MarkdownNode::makeElement(MarkdownTag()).isElement());
        QCOMPARE(MarkdownNode::makeElement(QString()).tag.name(), QString());

        // Moving a node's parts out (as the freeing and the parser do) keeps its kind.
        MarkdownNode element = MarkdownNode::makeElement(u"li"_s);
        // The child gives the moved-to node something to show through textContent(), proving the
        // children moved along with the kind.
        element.children.push_back(MarkdownNode::makeText(u"x"_s));
        MarkdownNode moved = std::move(element);
        QVERIFY(moved.isElement());
        QCOMPARE(moved.textContent(), u"x"_s);
    }

    // Tags of the same name share one string, made once even when threads ask for
    // it at the same time; they compare as their names do.
    void tagsOfOneNameShareOneString()
    {
        // A tag made from a name reports that name and is not null; the default tag is null and
        // its name is a null string.
        const MarkdownTag p(u"p"_s);
        QCOMPARE(p.name(), u"p"_s);
        QVERIFY(!p.isNull());
        QVERIFY(MarkdownTag().isNull());
        QCOMPARE(MarkdownTag().name(), QString());
        // The same name built a different way (from Latin-1) still compares equal.
        QVERIFY(p == MarkdownTag(QString::fromLatin1("p")));
        QVERIFY(!(p == MarkdownTag(u"pre"_s)));
        // Comparisons against UTF-16 literals, Latin-1 strings and QStrings all go by the name.
        QVERIFY(p == u"p");
        QVERIFY(p != u"pre");
        QVERIFY(p == QLatin1String("p"));
        QVERIFY(p == u"p"_s);
        // Binding the tag to a const QString reference goes through its conversion to the name, so
        // the address check proves both tags refer to one shared string rather than to equal
        // copies.
        const QString &name = p;
        QCOMPARE(&name, &MarkdownTag(u"p"_s).name());

        // 4 threads each ask for the same 50 names over 20 rounds; the names are used nowhere
        // else, so their first creation happens while the threads race.
        constexpr int kThreads = 4;
        constexpr int kNames = 50;
        // Each thread writes only its own row of `seen`, so the vector itself needs no locking.
        std::vector<std::vector<const QString *>> seen(kThreads, std::vector<const QString *>(kNames));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // `t` is captured by value because the loop variable changes while the threads run.
            threads.emplace_back([&seen, t] {
                for (int round = 0; round < 20; ++round) {
                    for (int i = 0; i < kNames; ++i)
                        seen[t][i] = &MarkdownTag(u"threaded-%1"_s.arg(i)).name();
                }
            });
        }
        // The joins happen before `seen` is read, so every thread's writes are visible to the
        // checks.
        for (auto &thread : threads)
            thread.join();
        // Thread 0's pointer must point at the right text, and every other thread must have got
        // the very same address for each name.
        for (int i = 0; i < kNames; ++i) {
            QCOMPARE(*seen[0][i], u"threaded-%1"_s.arg(i));
            for (int t = 1; t < kThreads; ++t)
                QCOMPARE(seen[t][i], seen[0][i]);
        }
    }

    // The attributes keep their order and values however many there are, and
    // copies are independent of each other.
    void attributes_data()
    {
        // The counts cover no attributes, one, small sizes, and sizes on either side of the step
        // named in the fifth row, up to 17.
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("four") << 4;
        QTest::newRow("five, past the exact growth") << 5;
        QTest::newRow("seventeen") << 17;
    }
    void attributes()
    {
        QFETCH(int, count);
        // Each check compares against expectedList(count), which holds the values that numbered()
        // stored.
        MarkdownAttributes attributes = numbered(count);
        QCOMPARE(attributes.size(), count);
        QCOMPARE(attributes.isEmpty(), count == 0);
        QCOMPARE(listed(attributes), expectedList(count));

        MarkdownAttributes copy = attributes;
        QCOMPARE(listed(copy), expectedList(count));
        if (count > 0) {
            // Only the copy's first value changes; the original still reads "value0", so writing
            // to a copy never reaches the source.
            copy[0].second = u"changed"_s;
            QCOMPARE(attributes[0].second, u"value0"_s);
        }
        // Assigning over a copy that already holds values restores the full list.
        copy = attributes;
        QCOMPARE(listed(copy), expectedList(count));
        // Assigning the attributes to themselves leaves them unchanged.
        copy = copy; // NOLINT: assigning a value to itself keeps it
        QCOMPARE(listed(copy), expectedList(count));

        // After the move only `moved` is used; the moved-from copy's state is not checked.
        MarkdownAttributes moved = std::move(copy);
        QCOMPARE(listed(moved), expectedList(count));
        // An append after the move lands at index count, the new last slot, and the original
        // `attributes` still holds its own values.
        moved.append({u"last"_s, QString()});
        QCOMPARE(moved.size(), count + 1);
        QCOMPARE(moved[count].first, u"last"_s);
        QCOMPARE(listed(attributes), expectedList(count));

        // Assigning from an initializer list replaces all earlier entries, including the count + 1
        // that were there before.
        moved = {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}};
        QCOMPARE(listed(moved), QStringList({u"a=1"_s, u"b=2"_s}));
        moved.clear();
        QVERIFY(moved.isEmpty());
        // A cleared set has equal begin and end iterators.
        QCOMPARE(moved.begin(), moved.end());
    }

    void attributeLookup()
    {
        // On an element with no attributes, a lookup reports absence as a null string.
        MarkdownNode link = MarkdownNode::makeElement(u"a"_s);
        QVERIFY(!link.hasAttribute(u"href"_s));
        QVERIFY(link.attribute(u"href"_s).isNull());
        link.attributes.append({u"href"_s, u"x.md"_s});
        link.attributes.append({u"title"_s, QString()});
        // An attribute whose value is empty still counts as present; hasAttribute is what tells it
        // apart from a missing one.
        QVERIFY(link.hasAttribute(u"title"_s));
        QCOMPARE(link.attribute(u"href"_s), u"x.md"_s);
        QCOMPARE(link.attribute(u"title"_s), QString());
        // A copy of the node taken before the change keeps "x.md", so node copies do not share
        // their attributes.
        const MarkdownNode copy = link;
        link.attributes[0].second = u"y.md"_s;
        QCOMPARE(copy.attribute(u"href"_s), u"x.md"_s);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestMarkdownNode)
#include "tst_markdownnode.moc"
