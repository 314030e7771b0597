// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>

#include <vector>

namespace quillory {

// Everything the user can ask of the screen by a key or a tool bar button.
enum class Command {
    Back,
    Forward,
    New,
    Open,
    Save,
    SaveAs,
    Print,
    Quit,
    Cut,
    Copy,
    Paste,
    Find,
    GoToLine,
    Cheatsheet,
    ToggleTheme,
    About,
    ToggleMode,
    CapsLock,
    InsertMode,
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    KeypadLineBreak,
};

// One row of the command table: how a command is reached and what follows it.
struct CommandSpec
{
    // In which mode the key works. Tool bar buttons follow their own enablement.
    enum class Mode { Any, View, Edit };
    // Shift for the key: not looked at, or required up or down.
    enum class Shift { Ignored, Up, Down };
    // Who sees the key: the application's key handler, before any widget
    // (Global), or the screen once no widget inside it took the key (Unhandled).
    enum class Stage { None, Global, Unhandled };
    // Whether a key that ran the command goes no further.
    enum class Consumes { Always, WhenDone, Never };
    // Where the keyboard focus goes after the command: where the command itself
    // puts it, back to the mode's control (or the open find field), or the editor.
    enum class Focus { Own, Restore, Editor };

    Command command;
    // The tool bar button's name; nullptr for commands without a button.
    const char *button = nullptr;
    Stage stage = Stage::None;
    int key = 0;
    // Control required (true) or not looked at (false).
    bool ctrl = false;
    Shift shift = Shift::Ignored;
    // The key must come from the numeric keypad.
    bool keypad = false;
    Mode mode = Mode::Any;
    // The command runs once the key that triggered it is released, so it does not
    // reach a dialog it opens.
    bool waitForRelease = false;
    Consumes consumes = Consumes::Always;
    Focus focus = Focus::Own;
    // The key is taken but does nothing while the find panel is open (the tool bar
    // button still works: it gives the panel's field the focus again).
    bool keyIdleWhileFindOpen = false;
};

// The one table of commands that the key handler and the tool bar both read.
class Commands
{
public:
    static const std::vector<CommandSpec> &table();
    // The row for a key pressed in a mode, with the modifiers held; nullptr for none.
    static const CommandSpec *forKey(CommandSpec::Stage stage, int key, bool ctrl, bool shift, bool keypad,
                                     bool previewMode);
    // The row of a tool bar button; nullptr for an unknown name.
    static const CommandSpec *forButton(QStringView name);
    static const CommandSpec &spec(Command command);
};

} // namespace quillory
