// SPDX-License-Identifier: MIT
#include "shell/commands.h"

#include <QString>

#include <algorithm>

namespace quillory {

namespace {

using S = CommandSpec;

// The first row matching a key wins in forKey; Save and SaveAs share Ctrl+S and differ only in
// their Shift condition. Rows with a null button are reached by key only; Stage None rows, with
// key 0, are reached only by button or by spec().
std::vector<CommandSpec> buildTable()
{
    using enum Command;
    const auto G = S::Stage::Global;
    const auto U = S::Stage::Unhandled;
    const auto N = S::Stage::None;
    // clang-format off
    return {
        // command, button, stage, key, Control, Shift, keypad, mode, wait for release, consumes, focus after,
        // idle while the find panel is open
        {Back,            "back",       G, Qt::Key_BracketLeft,  true,  S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Own,     false},
        {Forward,         "forward",    G, Qt::Key_BracketRight, true,  S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Own,     false},
        {New,             "new",        G, Qt::Key_N,            true,  S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Restore, false},
        {Open,            "open",       G, Qt::Key_O,            true,  S::Shift::Ignored, false, S::Mode::Any,  true,  S::Consumes::Always,   S::Focus::Own,     false},
        {Save,            "save",       G, Qt::Key_S,            true,  S::Shift::Up,      false, S::Mode::Any,  true,  S::Consumes::Always,   S::Focus::Own,     false},
        {SaveAs,          "saveAs",     G, Qt::Key_S,            true,  S::Shift::Down,    false, S::Mode::Any,  true,  S::Consumes::Always,   S::Focus::Own,     false},
        {Print,           "print",      G, Qt::Key_F12,          false, S::Shift::Ignored, false, S::Mode::Any,  true,  S::Consumes::Always,   S::Focus::Own,     false},
        {Quit,            "quit",       G, Qt::Key_Q,            true,  S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Own,     false},
        // Cut and paste in the editor are the editor's own keys.
        {Cut,             "cut",        N, 0,                    false, S::Shift::Ignored, false, S::Mode::Edit, false, S::Consumes::Always,   S::Focus::Editor,  false},
        // Ctrl+C in view mode copies the preview's selection; with nothing selected
        // the key goes on (a find field copies its own text).
        {Copy,            "copy",       G, Qt::Key_C,            true,  S::Shift::Ignored, false, S::Mode::View, false, S::Consumes::WhenDone, S::Focus::Restore, false},
        {Paste,           "paste",      N, 0,                    false, S::Shift::Ignored, false, S::Mode::Edit, false, S::Consumes::Always,   S::Focus::Editor,  false},
        {Find,            "find",       G, Qt::Key_F,            true,  S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Own,     true},
        {GoToLine,        "goToLine",   G, Qt::Key_G,            true,  S::Shift::Ignored, false, S::Mode::Edit, false, S::Consumes::Always,   S::Focus::Own,     false},
        {Cheatsheet,      "cheatsheet", G, Qt::Key_Slash,        true,  S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Restore, false},
        {ToggleTheme,     "theme",      G, Qt::Key_T,            true,  S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Restore, false},
        {About,           "about",      G, Qt::Key_F1,           false, S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Restore, false},
        {ToggleMode,      "mode",       G, Qt::Key_E,            true,  S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Own,     false},
        // Status toggles: the key still reaches the focused widget.
        {CapsLock,        nullptr,      G, Qt::Key_CapsLock,     false, S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Never,    S::Focus::Own,     false},
        {InsertMode,      nullptr,      G, Qt::Key_Insert,       false, S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Never,    S::Focus::Own,     false},
        // Keys that no view inside the screen took; modifiers are not looked at.
        {LineUp,          nullptr,      U, Qt::Key_Up,           false, S::Shift::Ignored, false, S::Mode::View, false, S::Consumes::Always,   S::Focus::Own,     false},
        {LineDown,        nullptr,      U, Qt::Key_Down,         false, S::Shift::Ignored, false, S::Mode::View, false, S::Consumes::Always,   S::Focus::Own,     false},
        {PageUp,          nullptr,      U, Qt::Key_PageUp,       false, S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Own,     false},
        {PageDown,        nullptr,      U, Qt::Key_PageDown,     false, S::Shift::Ignored, false, S::Mode::Any,  false, S::Consumes::Always,   S::Focus::Own,     false},
        {KeypadLineBreak, nullptr,      U, Qt::Key_Enter,        false, S::Shift::Ignored, true,  S::Mode::Edit, false, S::Consumes::Never,    S::Focus::Own,     false},
    };
    // clang-format on
}

// Any matches both modes; View matches only while the preview is shown and Edit only while it is
// not.
bool modeMatches(S::Mode mode, bool previewMode)
{
    return mode == S::Mode::Any || (mode == S::Mode::View) == previewMode;
}

// Ignored accepts either state; Down needs Shift held and Up needs it released, which is what
// separates Save from SaveAs.
bool shiftMatches(S::Shift condition, bool shift)
{
    return condition == S::Shift::Ignored || (condition == S::Shift::Down) == shift;
}

} // namespace

const std::vector<CommandSpec> &Commands::table()
{
    // Built once, on the first call, as a function-local static; the vector is const afterwards,
    // so the row pointers that forKey and forButton return stay valid for the program's life.
    static const std::vector<CommandSpec> rows = buildTable();
    return rows;
}

// Control and keypad are required only where a row asks for them, and a row asking for neither
// also accepts them pressed, so Ctrl+F12 still gives Print. Example: Ctrl+Shift+S in edit mode
// fails Save's Up condition and returns SaveAs; Up in edit mode returns null because LineUp is
// View-only.
const CommandSpec *Commands::forKey(CommandSpec::Stage stage, int key, bool ctrl, bool shift, bool keypad,
                                    bool previewMode)
{
    // Stage None and key 0 never match, which keeps Cut and Paste off the keyboard here.
    if (stage == S::Stage::None || key == 0)
        return nullptr;
    // Scans all 24 rows in table order; the first row whose stage, key, modifiers and mode all fit
    // is returned.
    for (const CommandSpec &row : table()) {
        if (row.stage == stage && row.key == key && (!row.ctrl || ctrl) && shiftMatches(row.shift, shift) &&
            (!row.keypad || keypad) && modeMatches(row.mode, previewMode))
            return &row;
    }
    return nullptr;
}

// Compares the name with each row's Latin-1 button string, skipping rows without one; the first
// match wins, null when none does.
const CommandSpec *Commands::forButton(QStringView name)
{
    const auto &rows = table();
    const auto it = std::find_if(rows.begin(), rows.end(), [name](const CommandSpec &row) {
        return row.button && name == QLatin1String(row.button);
    });
    return it == rows.end() ? nullptr : &*it;
}

// Linear search for the command's row; Q_ASSERT checks in debug builds that the table has a row
// for it.
const CommandSpec &Commands::spec(Command command)
{
    const auto &rows = table();
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [command](const CommandSpec &row) { return row.command == command; });
    Q_ASSERT(it != rows.end());
    return *it;
}

} // namespace quillory
