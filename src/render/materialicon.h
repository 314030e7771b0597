// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace quillory {

// Icons of the embedded Material icon font, drawn by ligature name ("save",
// "folder_open") in one colour.
QIcon materialIcon(const QString &name, const QColor &color, int pixelSize = 24);
// The font's family, loaded from the resources on first use; empty if missing.
QString materialIconFamily();

} // namespace quillory
