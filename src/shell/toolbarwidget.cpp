// SPDX-License-Identifier: MIT
#include "shell/toolbarwidget.h"

#include "render/materialicon.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace quillory {

// Each click reaches m_trigger as a Command, looked up from the button's name by
// Commands::forButton.
ToolbarWidget::ToolbarWidget(Trigger onTrigger, QWidget *parent)
    : QWidget(parent), m_trigger(std::move(onTrigger))
{
    setObjectName(QStringLiteral("toolbar"));
    setAccessibleName(QStringLiteral("Tool bar"));
    setAutoFillBackground(true);
    // A narrow window clips the row instead of being held wide by it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    // add names the button, connects it and appends it to the row, so the order of calls here is
    // the left-to-right order on screen.
    auto add = [&](const char *name) {
        QToolButton *b = addIconButton(QString::fromLatin1(name));
        row->addWidget(b);
        return b;
    };
    m_back = add("back");
    m_forward = add("forward");
    row->addSpacing(8);
    m_new = add("new");
    m_open = add("open");
    m_save = add("save");
    m_saveAs = add("saveAs");
    m_print = add("print");
    row->addSpacing(8);
    m_cut = add("cut");
    // Copy runs the preview's or the editor's copy, by mode.
    m_copy = add("copy");
    m_paste = add("paste");
    m_find = add("find");
    m_goToLine = add("goToLine");
    row->addSpacing(8);
    m_cheatsheet = add("cheatsheet");
    m_theme = add("theme");
    m_about = add("about");
    m_quit = add("quit");
    // The stretch pushes the mode button to the right edge, after an 8 px gap.
    row->addStretch(1);
    row->addSpacing(8);
    m_mode = new QPushButton(this);
    m_mode->setObjectName(QStringLiteral("toolbar.mode"));
    // NoFocus keeps a click from taking keyboard focus away from the editor or the preview.
    m_mode->setFocusPolicy(Qt::NoFocus);
    m_mode->setIconSize(QSize(24, 24));
    QFont label = m_mode->font();
    label.setPixelSize(14);
    m_mode->setFont(label);
    // The mode button is a QPushButton with text, but it goes through the same name lookup as the
    // icon buttons.
    connect(m_mode, &QPushButton::clicked, this, [this] { trigger(QStringLiteral("mode")); });
    row->addWidget(m_mode);

    // Icon-only buttons: a screen reader says the name a person would, and reads
    // the tool tip (with its key) as the description.
    const std::pair<QAbstractButton *, QString> tips[] = {
        {m_back, QStringLiteral("Back (Ctrl+[)")},
        {m_forward, QStringLiteral("Forward (Ctrl+])")},
        {m_new, QStringLiteral("New (Ctrl+N)")},
        {m_open, QStringLiteral("Open (Ctrl+O)")},
        {m_save, QStringLiteral("Save (Ctrl+S)")},
        {m_saveAs, QStringLiteral("Save As (Ctrl+Shift+S)")},
        {m_cut, QStringLiteral("Cut (Ctrl+X)")},
        {m_copy, QStringLiteral("Copy (Ctrl+C)")},
        {m_paste, QStringLiteral("Paste (Ctrl+V)")},
        {m_goToLine, QStringLiteral("Go to Line (Ctrl+G)")},
        {m_cheatsheet, QStringLiteral("Markdown Cheatsheet (Ctrl+/)")},
        {m_about, QStringLiteral("About (F1)")},
        {m_quit, QStringLiteral("Quit (Ctrl+Q)")},
    };
    // Print, find, theme and mode are absent from this table because their tips depend on mode or
    // theme; setInputs sets them.
    for (const auto &[button, tip] : tips)
        setTip(button, tip);
    // m_iconsBuilt is still false here, so this setInputs call treats every input as changed and
    // builds every icon, tip and style.
    m_inputs.foregroundColor = palette().color(QPalette::WindowText);
    setInputs(m_inputs);
}

QToolButton *ToolbarWidget::addIconButton(const QString &name)
{
    auto *b = new QToolButton(this);
    // The "toolbar." prefix on the object name is what button() searches for.
    b->setObjectName(QStringLiteral("toolbar.") + name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(40, 40);
    // name is captured by value, so each button keeps its own name for the command lookup.
    connect(b, &QToolButton::clicked, this, [this, name] { trigger(name); });
    return b;
}

void ToolbarWidget::setTip(QAbstractButton *button, const QString &tip)
{
    button->setToolTip(tip);
    // "Save As (Ctrl+Shift+S)" is read as "Save As"; "Switch to View Mode" as
    // "Switch to view mode".
    QString name = tip.left(tip.lastIndexOf(QLatin1String(" (")));
    // Makes "Find/Replace" read as "Find and Replace".
    name.replace(QLatin1Char('/'), QLatin1String(" and "));
    if (name.endsWith(QLatin1String(" Mode"))) {
        // Lowercases the last two words. For "Switch to View Mode" (19 characters), searching
        // backward from 13 finds the space at 9, so the name becomes "Switch to " + "view mode".
        const qsizetype word = name.lastIndexOf(QLatin1Char(' '), name.size() - 6) + 1;
        name = name.left(word) + name.mid(word).toLower();
    }
    button->setAccessibleName(name);
    button->setAccessibleDescription(tip);
}

void ToolbarWidget::trigger(const QString &name)
{
    const CommandSpec *spec = Commands::forButton(name);
    // The assert catches an unknown name only in debug builds; in release a missing spec or an
    // unset trigger is silently ignored.
    Q_ASSERT(spec);
    if (spec && m_trigger)
        m_trigger(spec->command);
}

QAbstractButton *ToolbarWidget::button(const QString &name) const
{
    // Returns null when no button has that name.
    return findChild<QAbstractButton *>(QStringLiteral("toolbar.") + name);
}

// Rebuilds the fixed icons in the foreground colour; the theme and mode buttons change with more
// than colour, so setInputs draws those.
void ToolbarWidget::refreshIcons()
{
    const QColor c = m_inputs.foregroundColor;
    m_back->setIcon(materialIcon(QStringLiteral("arrow_back"), c));
    m_forward->setIcon(materialIcon(QStringLiteral("arrow_forward"), c));
    m_new->setIcon(materialIcon(QStringLiteral("add"), c));
    m_open->setIcon(materialIcon(QStringLiteral("folder_open"), c));
    m_save->setIcon(materialIcon(QStringLiteral("save"), c));
    m_saveAs->setIcon(materialIcon(QStringLiteral("save_as"), c));
    m_print->setIcon(materialIcon(QStringLiteral("print"), c));
    m_cut->setIcon(materialIcon(QStringLiteral("content_cut"), c));
    m_copy->setIcon(materialIcon(QStringLiteral("content_copy"), c));
    m_paste->setIcon(materialIcon(QStringLiteral("content_paste"), c));
    m_find->setIcon(materialIcon(QStringLiteral("search"), c));
    m_goToLine->setIcon(materialIcon(QStringLiteral("format_line_spacing"), c));
    m_cheatsheet->setIcon(materialIcon(QStringLiteral("menu_book"), c));
    m_about->setIcon(materialIcon(QStringLiteral("help_outline"), c));
    m_quit->setIcon(materialIcon(QStringLiteral("logout"), c));
}

void ToolbarWidget::setInputs(const Inputs &inputs)
{
    // A colour change also counts as a theme and a mode change, because those icons and the mode
    // button's style sheet are drawn in the colour.
    const bool colorChanged = !m_iconsBuilt || inputs.foregroundColor != m_inputs.foregroundColor;
    const bool themeChanged = !m_iconsBuilt || inputs.isDark != m_inputs.isDark || colorChanged;
    const bool modeChanged = !m_iconsBuilt || inputs.isPreviewMode != m_inputs.isPreviewMode || colorChanged;
    // The stored inputs are replaced before the updates below, which read m_inputs rather than the
    // argument.
    m_inputs = inputs;
    if (colorChanged)
        refreshIcons();
    const QColor c = m_inputs.foregroundColor;
    const bool edit = !m_inputs.isPreviewMode;

    m_back->setEnabled(m_inputs.canGoBack);
    m_forward->setEnabled(m_inputs.canGoForward);
    setTip(m_print,
           edit ? QStringLiteral("Print source (F12)") : QStringLiteral("Print rendered document (F12)"));
    // Cut needs edit mode and an editor selection; paste needs only edit mode.
    m_cut->setEnabled(edit && m_inputs.hasSelection);
    m_paste->setEnabled(edit);
    setTip(m_find, edit ? QStringLiteral("Find/Replace (Ctrl+F)") : QStringLiteral("Find (Ctrl+F)"));
    m_goToLine->setEnabled(edit);
    if (themeChanged) {
        m_theme->setIcon(
            materialIcon(m_inputs.isDark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"), c));
        setTip(m_theme, m_inputs.isDark ? QStringLiteral("Switch to Light (Ctrl+T)")
                                        : QStringLiteral("Switch to Dark (Ctrl+T)"));
    }
    if (modeChanged) {
        m_mode->setIcon(materialIcon(edit ? QStringLiteral("visibility") : QStringLiteral("edit"), c));
        m_mode->setText(edit ? QStringLiteral("View") : QStringLiteral("Edit"));
        setTip(m_mode, edit ? QStringLiteral("Switch to View Mode (Ctrl+E)")
                            : QStringLiteral("Switch to Edit Mode (Ctrl+E)"));
        // The border and the text share the foreground colour, so this is redone whenever the
        // colour changes.
        m_mode->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 4px; padding: 4px 12px; "
                           "color: %1; background: transparent; }")
                .arg(c.name()));
    }
    m_iconsBuilt = true;
    // Copy is recomputed on every call because its rule depends on both the mode and the
    // selections.
    updateCopyButton();
}

void ToolbarWidget::setHasPreviewSelection(bool hasSelection)
{
    // An unchanged value returns early, so frequent selection updates cause no redundant work.
    if (hasSelection == m_inputs.hasPreviewSelection)
        return;
    m_inputs.hasPreviewSelection = hasSelection;
    updateCopyButton();
}

void ToolbarWidget::updateCopyButton()
{
    // Copy follows the current mode's selection only. In preview mode with an editor selection but
    // no preview selection, copy is disabled.
    if (m_inputs.isPreviewMode)
        m_copy->setEnabled(m_inputs.hasPreviewSelection);
    else
        m_copy->setEnabled(m_inputs.hasSelection);
}

} // namespace quillory
