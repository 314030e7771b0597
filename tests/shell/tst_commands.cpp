// SPDX-License-Identifier: MIT
#include "shell/commands.h"
#include "shell/toolbarwidget.h"

#include <QAbstractButton>
#include <QSet>
#include <QString>
#include <QTest>

#include <tuple>

using namespace quillory;

using S = CommandSpec;

namespace {

// Every combination of modifiers and mode a key can come with.
struct Press
{
    // These are the four inputs that decide which table row, if any, a key press selects.
    bool ctrl, shift, keypad, previewMode;
};

// Bit 0 is ctrl, bit 1 shift, bit 2 keypad and bit 3 preview mode. For example, bits = 5 is ctrl
// plus keypad, in edit mode.
QList<Press> allPresses()
{
    QList<Press> presses;
    for (int bits = 0; bits < 16; ++bits)
        presses.append({bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8)});
    return presses;
}

// A row's ctrl and keypad only add requirements, so a row without ctrl also matches a press with
// ctrl held. Shift can be ignored, required down, or required up. Mode Any matches both modes.
bool matches(const CommandSpec &row, const Press &p)
{
    return (!row.ctrl || p.ctrl) &&
           (row.shift == S::Shift::Ignored || (row.shift == S::Shift::Down) == p.shift) &&
           (!row.keypad || p.keypad) &&
           (row.mode == S::Mode::Any || (row.mode == S::Mode::View) == p.previewMode);
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    // One row per command; no two rows answer the same key press.
    void theTableIsConsistent()
    {
        // These sets catch a command or a button name that appears in two rows.
        QSet<Command> commands;
        QSet<QString> buttons;
        for (const CommandSpec &row : Commands::table()) {
            QVERIFY2(!commands.contains(row.command), "a command has two rows");
            commands.insert(row.command);
            if (row.button) {
                QVERIFY2(!buttons.contains(QLatin1String(row.button)), row.button);
                buttons.insert(QLatin1String(row.button));
            }
            // A row has a key exactly when it has a stage other than None.
            QCOMPARE(row.stage == S::Stage::None, row.key == 0);
            // Only rows handled at the Global stage may wait for the key release.
            if (row.waitForRelease)
                QCOMPARE(row.stage, S::Stage::Global);
        }
        // Every pair of distinct rows with the same stage and key is tried against all 16 presses.
        // Rows with stage None have no key and are skipped.
        for (const Press &p : allPresses()) {
            for (const CommandSpec &a : Commands::table()) {
                for (const CommandSpec &b : Commands::table()) {
                    if (&a == &b || a.stage == S::Stage::None || a.stage != b.stage || a.key != b.key)
                        continue;
                    QVERIFY2(!(matches(a, p) && matches(b, p)), "two rows answer one key press");
                }
            }
        }
    }

    void keys_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<bool>("previewMode");
        QTest::addColumn<int>("expected"); // -1: no command
        // Stages are passed as int, and -1 in the expected column means no command.
        const int G = int(S::Stage::Global), U = int(S::Stage::Unhandled);
        QTest::newRow("ctrl+s saves")
            << G << int(Qt::Key_S) << true << false << false << true << int(Command::Save);
        QTest::newRow("ctrl+shift+s saves as")
            << G << int(Qt::Key_S) << true << true << false << false << int(Command::SaveAs);
        QTest::newRow("s alone types") << G << int(Qt::Key_S) << false << false << false << false << -1;
        // The New row is expected to accept the press with shift held as well.
        QTest::newRow("ctrl+shift+n is still new")
            << G << int(Qt::Key_N) << true << true << false << true << int(Command::New);
        QTest::newRow("f12 with ctrl prints")
            << G << int(Qt::Key_F12) << true << false << false << true << int(Command::Print);
        QTest::newRow("ctrl+g in edit mode")
            << G << int(Qt::Key_G) << true << false << false << false << int(Command::GoToLine);
        // Go to Line is matched in edit mode only.
        QTest::newRow("ctrl+g in view mode") << G << int(Qt::Key_G) << true << false << false << true << -1;
        QTest::newRow("ctrl+c in view mode")
            << G << int(Qt::Key_C) << true << false << false << true << int(Command::Copy);
        // Copy is matched in view mode only. In edit mode, ctrl+c finds no row.
        QTest::newRow("ctrl+c in edit mode is the editor's")
            << G << int(Qt::Key_C) << true << false << false << false << -1;
        QTest::newRow("caps lock") << G << int(Qt::Key_CapsLock) << false << false << false << false
                                   << int(Command::CapsLock);
        QTest::newRow("down in view mode")
            << U << int(Qt::Key_Down) << false << false << false << true << int(Command::LineDown);
        QTest::newRow("down in edit mode")
            << U << int(Qt::Key_Down) << false << false << false << false << -1;
        // LineDown is looked up only at the Unhandled stage.
        QTest::newRow("down is not global")
            << G << int(Qt::Key_Down) << false << false << false << true << -1;
        QTest::newRow("page down in edit mode")
            << U << int(Qt::Key_PageDown) << true << false << false << false << int(Command::PageDown);
        QTest::newRow("keypad enter")
            << U << int(Qt::Key_Enter) << false << false << true << false << int(Command::KeypadLineBreak);
        // Enter counts as KeypadLineBreak only with the keypad flag set.
        QTest::newRow("enter off the keypad")
            << U << int(Qt::Key_Enter) << false << false << false << false << -1;
    }

    void keys()
    {
        QFETCH(int, stage);
        QFETCH(int, key);
        QFETCH(bool, ctrl);
        QFETCH(bool, shift);
        QFETCH(bool, keypad);
        QFETCH(bool, previewMode);
        QFETCH(int, expected);
        // forKey returns the matching row, or null when no row answers the press.
        const CommandSpec *row = Commands::forKey(S::Stage(stage), key, ctrl, shift, keypad, previewMode);
        QCOMPARE(row ? int(row->command) : -1, expected);
    }

    void onlyCommandsThatOpenDialogsWaitForTheRelease()
    {
        QSet<Command> waiting;
        for (const CommandSpec &row : Commands::table()) {
            if (row.waitForRelease)
                waiting.insert(row.command);
        }
        // Exactly these four commands, and no others, wait for the key release.
        QCOMPARE(waiting, (QSet<Command>{Command::Open, Command::Save, Command::SaveAs, Command::Print}));
    }

    // Every button of the tool bar runs its own row's command, and every row that
    // names a button has one.
    void theToolbarRunsTheTablesCommands()
    {
        // The callback records each command, so a click can be checked against its row. The inputs
        // are set so that no button is disabled: edit mode, a selection, and history in both
        // directions.
        QList<Command> ran;
        ToolbarWidget toolbar([&](Command command) { ran << command; });
        ToolbarWidget::Inputs in;
        in.isPreviewMode = false;
        in.hasSelection = true;
        in.canGoBack = in.canGoForward = true;
        toolbar.setInputs(in);

        int buttons = 0;
        for (const CommandSpec &row : Commands::table()) {
            if (!row.button)
                continue;
            ++buttons;
            // Each row that names a button must find it, enabled, and one click must send exactly
            // that row's command.
            QAbstractButton *button = toolbar.button(QLatin1String(row.button));
            QVERIFY2(button, row.button);
            QVERIFY2(button->isEnabled(), row.button);
            ran.clear();
            button->click();
            QCOMPARE(ran, QList<Command>{row.command});
        }
        // The toolbar's button count must equal the number of rows that name a button, so no
        // button exists outside the table.
        QCOMPARE(toolbar.findChildren<QAbstractButton *>().size(), buttons);
    }

    // A screen reader says what a person would: the button's name without its key,
    // which it reads in the description; names follow the mode and theme.
    void theToolbarsButtonsHaveSpokenNames_data()
    {
        // These rows are checked in view mode with the light theme. The rows after them vary the
        // mode or theme for the buttons whose text depends on it. The description, which carries
        // the shortcut, is also the tooltip.
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        const std::tuple<const char *, const char *, const char *> fixed[] = {
            {"back", "Back", "Back (Ctrl+[)"},
            {"forward", "Forward", "Forward (Ctrl+])"},
            {"new", "New", "New (Ctrl+N)"},
            {"open", "Open", "Open (Ctrl+O)"},
            {"save", "Save", "Save (Ctrl+S)"},
            {"saveAs", "Save As", "Save As (Ctrl+Shift+S)"},
            {"cut", "Cut", "Cut (Ctrl+X)"},
            {"copy", "Copy", "Copy (Ctrl+C)"},
            {"paste", "Paste", "Paste (Ctrl+V)"},
            {"goToLine", "Go to Line", "Go to Line (Ctrl+G)"},
            {"cheatsheet", "Markdown Cheatsheet", "Markdown Cheatsheet (Ctrl+/)"},
            {"about", "About", "About (F1)"},
            {"quit", "Quit", "Quit (Ctrl+Q)"},
        };
        // Each row is named after its button.
        for (const auto &[button, name, description] : fixed)
            QTest::newRow(button) << true << false << button << name << description;
        QTest::newRow("mode, viewing") << true << false << "mode"
                                       << "Switch to edit mode"
                                       << "Switch to Edit Mode (Ctrl+E)";
        QTest::newRow("mode, editing") << false << false << "mode"
                                       << "Switch to view mode"
                                       << "Switch to View Mode (Ctrl+E)";
        QTest::newRow("theme, light") << true << false << "theme"
                                      << "Switch to Dark"
                                      << "Switch to Dark (Ctrl+T)";
        QTest::newRow("theme, dark") << true << true << "theme"
                                     << "Switch to Light"
                                     << "Switch to Light (Ctrl+T)";
        QTest::newRow("find, viewing") << true << false << "find"
                                       << "Find"
                                       << "Find (Ctrl+F)";
        QTest::newRow("find, editing") << false << false << "find"
                                       << "Find and Replace"
                                       << "Find/Replace (Ctrl+F)";
        QTest::newRow("print, viewing") << true << false << "print"
                                        << "Print rendered document"
                                        << "Print rendered document (F12)";
        QTest::newRow("print, editing") << false << false << "print"
                                        << "Print source"
                                        << "Print source (F12)";
    }

    // Clicks are not tested here, so the callback does nothing.
    void theToolbarsButtonsHaveSpokenNames()
    {
        QFETCH(bool, preview);
        QFETCH(bool, dark);
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, description);
        ToolbarWidget toolbar([](Command) {});
        ToolbarWidget::Inputs in;
        in.isPreviewMode = preview;
        in.isDark = dark;
        toolbar.setInputs(in);
        QAbstractButton *b = toolbar.button(button);
        QVERIFY(b);
        QCOMPARE(b->accessibleName(), name);
        QCOMPARE(b->accessibleDescription(), description);
        QCOMPARE(b->toolTip(), description);
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
