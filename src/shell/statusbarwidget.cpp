// SPDX-License-Identifier: MIT
#include "shell/statusbarwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace quillory {

namespace {

// Changes only the WindowText role of the label's own palette; its other colours stay as they
// were.
void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace

StatusBarWidget::StatusBarWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setAccessibleName(QStringLiteral("Status bar"));
    setFixedHeight(24);
    // Ignored lets a narrow window clip the row instead of being held wide by the labels' widths.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    m_insert = makeLabel("status.insert");
    m_caps = makeLabel("status.caps");
    m_counts = makeLabel("status.counts");
    m_caret = makeLabel("status.caret");
    row->addWidget(m_insert);
    row->addSpacing(16);
    row->addWidget(m_caps);
    row->addSpacing(16);
    row->addWidget(m_counts);
    // The stretch pushes the caret label to the right edge while the other three stay packed at
    // the left.
    row->addStretch(1);
    row->addWidget(m_caret);
    // Fills every label at construction, so the row shows text such as "INS: On" and "Words: 0,
    // Chars: 0" before the first real update. This assumes the default DocumentStats and
    // CursorPosition are zero.
    setInsertMode(true);
    setCapsLock(false);
    setDocumentStats({});
    setCursorPosition({});
}

QLabel *StatusBarWidget::makeLabel(const char *name)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    return label;
}

void StatusBarWidget::setTextColor(const QColor &color)
{
    // Applies one colour to all four labels.
    for (QLabel *l : {m_insert, m_caps, m_counts, m_caret})
        setLabelColor(l, color);
}

void StatusBarWidget::setInsertMode(bool insertMode)
{
    m_insert->setText(QStringLiteral("INS: ") + (insertMode ? QStringLiteral("On") : QStringLiteral("Off")));
}

void StatusBarWidget::setCapsLock(bool capsLock)
{
    m_caps->setText(QStringLiteral("CAP: ") + (capsLock ? QStringLiteral("On") : QStringLiteral("Off")));
}

void StatusBarWidget::setDocumentStats(DocumentStats stats)
{
    // Formats, for example, 12 words and 80 characters as "Words: 12, Chars: 80".
    m_counts->setText(QStringLiteral("Words: %1, Chars: %2").arg(stats.words).arg(stats.characters));
}

void StatusBarWidget::setCursorPosition(CursorPosition position)
{
    m_caret->setText(QStringLiteral("Line: %1, Col: %2").arg(position.line).arg(position.column));
}

// These getters return the labels' exact text, such as "CAP: Off", so callers read back what the
// row currently shows.
QString StatusBarWidget::insertText() const
{
    return m_insert->text();
}
QString StatusBarWidget::capsText() const
{
    return m_caps->text();
}
QString StatusBarWidget::countsText() const
{
    return m_counts->text();
}
QString StatusBarWidget::caretText() const
{
    return m_caret->text();
}

// A 12 x 12 circular progress indicator with a stroke of 2.
class SaveIndicator::Spinner : public QWidget
{
public:
    // The timer advances the arc 30 degrees every 50 ms, so one full turn takes 12 ticks, or 600
    // ms.
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(12, 12);
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }
    // Does not repaint by itself; the new colour appears on the next timer tick or paint.
    void setColor(const QColor &color) { m_color = color; }
    void setSpinning(bool spinning)
    {
        // Visibility and the timer move together, so a hidden spinner costs no ticks and
        // isSpinning reports false.
        setVisible(spinning);
        if (spinning)
            m_timer.start();
        else
            m_timer.stop();
    }
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arc angles in sixteenths of a degree. A negative start turns the arc
        // clockwise as m_angle grows, and a 270 degree sweep leaves a 90 degree gap. The 10×10
        // rect inset by 1 keeps the 2 px pen inside the 12×12 widget.
        p.drawArc(QRectF(1, 1, 10, 10), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
    QColor m_color = Qt::black;
};

SaveIndicator::SaveIndicator(QWidget *parent)
    : QWidget(parent), m_spinner(new Spinner(this)), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("saveIndicator"));
    m_label->setObjectName(QStringLiteral("saveIndicator.text"));
    QFont f = m_label->font();
    f.setPixelSize(12);
    m_label->setFont(f);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    row->addWidget(m_spinner);
    row->addWidget(m_label);
    // Starts in the idle state: the spinner is hidden and the message is empty.
    refresh();
}

void SaveIndicator::setTextColor(const QColor &color)
{
    setLabelColor(m_label, color);
    m_spinner->setColor(color);
}

void SaveIndicator::setSaving(bool saving)
{
    // setSaving and setMessage both only store their field and go through refresh, so the order of
    // calls does not matter.
    m_saving = saving;
    refresh();
}

void SaveIndicator::setMessage(const QString &message)
{
    m_message = message;
    refresh();
}

QString SaveIndicator::shownText() const
{
    return m_label->text();
}

bool SaveIndicator::isSpinning() const
{
    return m_spinner->isSpinning();
}

void SaveIndicator::refresh()
{
    m_spinner->setSpinning(m_saving);
    // Saving takes precedence over the message. The message is kept, not cleared, and reappears
    // after setSaving(false).
    m_label->setText(m_saving ? QStringLiteral("Saving...") : m_message);
}

} // namespace quillory
