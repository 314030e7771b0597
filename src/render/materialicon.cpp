// SPDX-License-Identifier: MIT
#include "render/materialicon.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace quillory {

// A function-local static loads the font only once per process. A failed load is kept as an empty
// family and is never tried again.
QString materialIconFamily()
{
    static const QString family = [] {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

QIcon materialIcon(const QString &name, const QColor &color, int pixelSize)
{
    QFont font(materialIconFamily());
    font.setPixelSize(pixelSize);
    QIcon icon;
    // Without an application the ratio is 1, so both passes draw the same plain pixmap.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Draws one pixmap at 1x and one at the screen's ratio. For example, size 24 at ratio 2 gives
    // a 48x48 pixmap drawn into a 24x24 logical rectangle.
    for (const qreal scale : {1.0, ratio}) {
        QPixmap pixmap(QSize(pixelSize, pixelSize) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, name);
        painter.end();
        icon.addPixmap(pixmap);
        // The disabled state is the same glyph, copied at 38% opacity.
        QPixmap faded(pixmap.size());
        faded.setDevicePixelRatio(scale);
        faded.fill(Qt::transparent);
        QPainter fader(&faded);
        fader.setOpacity(0.38);
        fader.drawPixmap(0, 0, pixmap);
        fader.end();
        icon.addPixmap(faded, QIcon::Disabled);
    }
    return icon;
}

} // namespace quillory
