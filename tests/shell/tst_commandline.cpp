// SPDX-License-Identifier: MIT
#include "shell/commandline.h"

#include <QTest>

using namespace quillory;

// The declaration lets std::optional<QString> be used as a QTest column and fetched with QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // The file is the first non-empty argument that is not an option, and any later names are
    // ignored. After "--", every argument counts as a name, even one that starts with a dash or is
    // "--" itself. A lone "-" always counts as a name.
    void fileArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("file");
        const std::optional<QString> none;
        QTest::newRow("nothing") << QStringList() << none;
        QTest::newRow("a file") << QStringList{u"notes.md"_qs} << std::optional(u"notes.md"_qs);
        QTest::newRow("any name") << QStringList{u"notes.txt"_qs} << std::optional(u"notes.txt"_qs);
        QTest::newRow("the first of two") << QStringList{u"a.md"_qs, u"b.md"_qs} << std::optional(u"a.md"_qs);
        QTest::newRow("an option before")
            << QStringList{u"--verbose"_qs, u"a.md"_qs} << std::optional(u"a.md"_qs);
        QTest::newRow("only options") << QStringList{u"-x"_qs, u"--y"_qs} << none;
        QTest::newRow("double dash ends the options")
            << QStringList{u"--"_qs, u"notes.mkd"_qs} << std::optional(u"notes.mkd"_qs);
        QTest::newRow("a name like an option after the double dash")
            << QStringList{u"--"_qs, u"--version.md"_qs} << std::optional(u"--version.md"_qs);
        QTest::newRow("a second double dash is the file")
            << QStringList{u"--"_qs, u"--"_qs} << std::optional(u"--"_qs);
        QTest::newRow("double dash at the end") << QStringList{u"--"_qs} << none;
        QTest::newRow("options then double dash")
            << QStringList{u"-v"_qs, u"--"_qs, u"-a.md"_qs} << std::optional(u"-a.md"_qs);
        // The "--" and "b.md" come after a file has already been found, so they change nothing.
        QTest::newRow("a file then double dash")
            << QStringList{u"a.md"_qs, u"--"_qs, u"b.md"_qs} << std::optional(u"a.md"_qs);
        QTest::newRow("a lone dash is a name") << QStringList{u"-"_qs} << std::optional(u"-"_qs);
        QTest::newRow("empty names nothing")
            << QStringList{QString(), u"a.md"_qs} << std::optional(u"a.md"_qs);
        // An empty string never counts as a name, even after "--".
        QTest::newRow("empty after double dash") << QStringList{u"--"_qs, QString()} << none;
    }

    void fileArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, file);
        QCOMPARE(CommandLine::fileArgument(arguments), file);
    }
};

// The command-line parser needs no GUI, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
