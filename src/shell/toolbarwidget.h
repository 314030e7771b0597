// SPDX-License-Identifier: MIT
#pragma once

#include "shell/commands.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QToolButton;
class QPushButton;

namespace quillory {

// The row of command buttons at the top of the screen. It holds no document
// state: the screen sets its inputs after every change it shows, and the Copy
// button alone follows the preview selection by itself. A click runs the button's
// command through the screen; the Copy button's command copies by mode.
class ToolbarWidget : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        bool isPreviewMode = true;
        bool hasSelection = false;
        bool canGoBack = false;
        bool canGoForward = false;
        bool hasPreviewSelection = false;
        bool isDark = false;
        QColor foregroundColor;
        friend bool operator==(const Inputs &, const Inputs &) = default;
    };
    // Runs a button's command (the rows of the command table name the buttons).
    using Trigger = std::function<void(Command command)>;

    explicit ToolbarWidget(Trigger onTrigger, QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    // The preview selection's observable value: only the Copy button changes.
    void setHasPreviewSelection(bool hasSelection);

    // The buttons by their tool-bar names: "back", "forward", "new", "open", "save",
    // "saveAs", "print", "cut", "copy", "paste", "find", "goToLine", "cheatsheet",
    // "theme", "about", "quit", "mode".
    QAbstractButton *button(const QString &name) const;

private:
    QToolButton *addIconButton(const QString &name);
    void trigger(const QString &name);
    // The tool tip, and the accessible name and description taken from it.
    static void setTip(QAbstractButton *button, const QString &tip);
    void updateCopyButton();
    void refreshIcons();

    Trigger m_trigger;
    Inputs m_inputs;
    bool m_iconsBuilt = false;
    QToolButton *m_back, *m_forward, *m_new, *m_open, *m_save, *m_saveAs, *m_print, *m_cut, *m_copy, *m_paste,
        *m_find, *m_goToLine, *m_cheatsheet, *m_theme, *m_about, *m_quit;
    QPushButton *m_mode;
};

} // namespace quillory
