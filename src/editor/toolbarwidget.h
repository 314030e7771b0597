#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QToolButton;
class QPushButton;

namespace quillory {

// The row of command buttons at the top of the screen. It holds no document
// state: the screen sets its inputs after every change it shows, and the Copy
// button alone follows the preview selection by itself.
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
    struct Actions
    {
        std::function<void()> onBack, onForward, onNew, onOpen, onSave, onSaveAs, onPrint, onQuit, onCut,
            onCopy, onCopyPreview, onPaste, onFind, onGoToLine, onCheatsheet, onAbout, onToggleMode,
            onToggleTheme;
    };

    explicit ToolbarWidget(Actions actions, QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    // The preview selection's observable value: only the Copy button changes.
    void setHasPreviewSelection(bool hasSelection);

    // The buttons by their tool-bar names: "back", "forward", "new", "open", "save",
    // "saveAs", "print", "cut", "copy", "paste", "find", "goToLine", "cheatsheet",
    // "theme", "about", "quit", "mode".
    QAbstractButton *button(const QString &name) const;

private:
    QToolButton *addIconButton(const QString &name, const std::function<void()> &action);
    void updateCopyButton();
    void refreshIcons();

    Actions m_actions;
    Inputs m_inputs;
    bool m_iconsBuilt = false;
    QToolButton *m_back, *m_forward, *m_new, *m_open, *m_save, *m_saveAs, *m_print, *m_cut, *m_copy, *m_paste,
        *m_find, *m_goToLine, *m_cheatsheet, *m_theme, *m_about, *m_quit;
    QPushButton *m_mode;
};

} // namespace quillory
