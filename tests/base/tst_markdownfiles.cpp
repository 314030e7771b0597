// SPDX-License-Identifier: MIT
#include "base/markdownfiles.h"

#include <QTest>

using namespace quillory;

class TestMarkdownFiles : public QObject
{
    Q_OBJECT
private slots:
    // The rows fix these matching rules. Only the last suffix counts, its letters may be in any
    // case, and the dot is required. A name that is only ".md" matches. A trailing slash, a longer
    // suffix and an empty name do not.
    void isMarkdownFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("markdown");
        QTest::newRow(".md") << u"/home/a/notes.md"_qs << true;
        QTest::newRow(".markdown") << u"notes.markdown"_qs << true;
        QTest::newRow(".mkd") << u"notes.mkd"_qs << true;
        QTest::newRow(".mkdn") << u"notes.mkdn"_qs << true;
        QTest::newRow(".mdown") << u"notes.mdown"_qs << true;
        QTest::newRow(".mdwn") << u"notes.mdwn"_qs << true;
        QTest::newRow("capitals") << u"README.MD"_qs << true;
        QTest::newRow("mixed case") << u"Notes.MarkDown"_qs << true;
        QTest::newRow("two dots") << u"a.b.mkd"_qs << true;
        QTest::newRow("only the suffix") << u".md"_qs << true;
        QTest::newRow("text") << u"notes.txt"_qs << false;
        QTest::newRow("suffix without dot") << u"readmemd"_qs << false;
        QTest::newRow("longer suffix") << u"notes.mdx"_qs << false;
        QTest::newRow("suffix then more") << u"notes.md.sh"_qs << false;
        QTest::newRow("ends in a letter of a suffix") << u"notes.d"_qs << false;
        QTest::newRow("folder path") << u"notes.md/"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }

    void isMarkdownFileName()
    {
        QFETCH(QString, name);
        QFETCH(bool, markdown);
        QCOMPARE(MarkdownFiles::isMarkdownFileName(name), markdown);
    }

    // The filter must open with "Markdown (*.md ". Every entry of suffixes() must appear as "*."
    // plus the suffix, followed by a space, or by ")" if it comes last. qPrintable(suffix) names
    // the missing suffix in the failure message.
    void dialogFilterNamesEverySuffix()
    {
        const QString filter = MarkdownFiles::dialogFilter();
        QVERIFY(filter.startsWith(u"Markdown (*.md "_qs));
        for (const QString &suffix : MarkdownFiles::suffixes())
            QVERIFY2(filter.contains(u"*."_qs + suffix + u" "_qs) ||
                         filter.endsWith(u"*."_qs + suffix + u")"_qs),
                     qPrintable(suffix));
    }
};

QTEST_GUILESS_MAIN(TestMarkdownFiles)
#include "tst_markdownfiles.moc"
