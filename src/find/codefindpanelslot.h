// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quillory {

class CodeFindPanelView;

// The place below the source editor where the find/replace panel lives. The panel
// exists only while the slot is shown: hiding the slot (closing the panel, leaving
// edit mode) discards the panel with its fields and matches, and showing it again
// starts a fresh one. Showing an already shown slot keeps the panel as it is, so
// redraws of the screen do not disturb a search in progress.
class CodeFindPanelSlot : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<CodeFindPanelView *(QWidget *parent)>;

    explicit CodeFindPanelSlot(Factory factory, QWidget *parent = nullptr);

    void setVisible(bool visible) override;

    // The current panel; null while the slot is hidden.
    CodeFindPanelView *panel() const { return m_panel; }

private:
    Factory m_factory;
    QVBoxLayout *m_layout;
    QPointer<CodeFindPanelView> m_panel;
};

} // namespace quillory
