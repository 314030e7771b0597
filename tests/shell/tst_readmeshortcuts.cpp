// SPDX-License-Identifier: MIT
#include "shell/commands.h"
#include "shell/toolbarwidget.h"

#include <QAbstractButton>
#include <QFile>
#include <QKeySequence>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

using namespace quillory;

using S = CommandSpec;

namespace {

// How the README and the tool tips spell a key.
QString keyName(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
        return QStringLiteral("Page Up");
    case Qt::Key_PageDown:
        return QStringLiteral("Page Down");
    case Qt::Key_CapsLock:
        return QStringLiteral("Caps Lock");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    default:
        return QKeySequence(key).toString(QKeySequence::PortableText);
    }
}

QString spelled(const CommandSpec &row)
{
    QString text;
    if (row.ctrl)
        text += QLatin1String("Ctrl+");
    if (row.shift == S::Shift::Down)
        text += QLatin1String("Shift+");
    if (row.keypad)
        text += QLatin1String("Keypad ");
    return text + keyName(row.key);
}

QString modeName(S::Mode mode)
{
    switch (mode) {
    case S::Mode::View:
        return QStringLiteral("view");
    case S::Mode::Edit:
        return QStringLiteral("edit");
    case S::Mode::Any:
        break;
    }
    return QStringLiteral("both");
}

// The key a tool tip names in its brackets, "Save As (Ctrl+Shift+S)"; empty for none.
QString tipKey(const QString &tip)
{
    static const QRegularExpression bracket(QStringLiteral("\\(([^()]+)\\)$"));
    const QRegularExpressionMatch m = bracket.match(tip);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Every tool tip a button shows, over both modes and both themes.
QStringList tipsOf(const char *button)
{
    QStringList tips;
    ToolbarWidget toolbar([](Command) {});
    for (bool preview : {true, false}) {
        for (bool dark : {false, true}) {
            ToolbarWidget::Inputs in = toolbar.inputs();
            in.isPreviewMode = preview;
            in.isDark = dark;
            toolbar.setInputs(in);
            tips << toolbar.button(QLatin1String(button))->toolTip();
        }
    }
    tips.removeDuplicates();
    return tips;
}

struct Row
{
    QString key;
    QString where;
};

// The rows of the README's shortcut table: the first table after the heading.
QList<Row> readmeRows(QString *error)
{
    QFile file(qEnvironmentVariable("QUILLORY_TEST_DATA") + QLatin1String("/../README.md"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QLatin1String("cannot read ") + file.fileName();
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const qsizetype heading = lines.indexOf(QLatin1String("## Keyboard shortcuts"));
    if (heading < 0) {
        *error = QStringLiteral("the README has no \"## Keyboard shortcuts\" heading");
        return {};
    }
    QList<Row> rows;
    bool inTable = false;
    int tableLine = 0;
    for (qsizetype i = heading + 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1String("## ")))
            break;
        if (!line.startsWith(QLatin1Char('|'))) {
            if (inTable)
                break;
            continue;
        }
        inTable = true;
        // The head row and the line under it.
        if (++tableLine <= 2)
            continue;
        const QStringList cells = line.mid(1, line.size() - 2).split(QLatin1Char('|'));
        if (cells.size() != 3) {
            *error = QLatin1String("a row without three cells: ") + line;
            return {};
        }
        QString key = cells[0].trimmed();
        if (key.startsWith(QLatin1Char('`')) && key.endsWith(QLatin1Char('`')))
            key = key.mid(1, key.size() - 2);
        rows.append({key, cells[2].trimmed()});
    }
    if (rows.isEmpty())
        *error = QStringLiteral("no table under \"## Keyboard shortcuts\"");
    return rows;
}

} // namespace

// The README's shortcut table is the user's only list of the keys: it must say
// what the command table does, no more and no less.
class TestReadmeShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void theReadmeListsEveryShortcutOfTheCommandTable()
    {
        // What the README should say, in the command table's order: the key of
        // each row that has one, else the key its tool bar button names (Cut and
        // Paste are the editor's own keys, spelled only in their tool tips).
        QList<Row> expected;
        for (const CommandSpec &row : Commands::table()) {
            QString key;
            if (row.key != 0) {
                key = spelled(row);
            } else if (row.button) {
                const QStringList tips = tipsOf(row.button);
                QCOMPARE(tips.size(), 1);
                key = tipKey(tips.first());
            }
            if (!key.isEmpty())
                expected.append({key, modeName(row.mode)});
        }

        QString error;
        const QList<Row> readme = readmeRows(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (qsizetype i = 0; i < std::max(readme.size(), expected.size()); ++i) {
            const QString want =
                i < expected.size() ? expected[i].key + QLatin1String(" | ") + expected[i].where : QString();
            const QString have =
                i < readme.size() ? readme[i].key + QLatin1String(" | ") + readme[i].where : QString();
            QVERIFY2(want == have,
                     qPrintable(QStringLiteral("README shortcut row %1: the table says \"%2\", the "
                                               "README \"%3\"")
                                    .arg(i + 1)
                                    .arg(want, have)));
        }
    }

    // A tool tip that names a key names the one the command table answers.
    void theToolTipsNameTheTablesKeys()
    {
        for (const CommandSpec &row : Commands::table()) {
            if (!row.button || row.key == 0)
                continue;
            for (const QString &tip : tipsOf(row.button)) {
                const QString key = tipKey(tip);
                if (!key.isEmpty())
                    QCOMPARE(key, spelled(row));
            }
        }
    }
};

QTEST_MAIN(TestReadmeShortcuts)
#include "tst_readmeshortcuts.moc"
