// SPDX-License-Identifier: MIT
#pragma once

#include "app/thememode.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace quillory {

// The two remembered settings (theme and window size) in one small JSON file in
// the user's profile folder. Nothing is held in memory: every read goes to the
// file, every write replaces the whole file through a temporary file and a rename.
// Nothing here ever reports a failure: reads fall back to defaults, writes fail
// silently.
class ThemeService
{
public:
    using Settings = nlohmann::ordered_json;

    static ThemeService &instance();

    QCoro::Task<ThemeMode> loadTheme() const;
    QCoro::Task<> saveTheme(ThemeMode mode) const;
    QCoro::Task<std::optional<QSizeF>> loadWindowSize() const;
    QCoro::Task<> saveWindowSize(QSizeF size) const;

    // Synchronous forms of the above; the tasks complete with these.
    ThemeMode loadThemeNow() const;
    void saveThemeNow(ThemeMode mode) const;
    std::optional<QSizeF> loadWindowSizeNow() const;
    void saveWindowSizeNow(QSizeF size) const;

    // "$HOME/.quillory" and the file inside it; HOME unset means the working folder.
    static QString dirPath();
    static QString filePath();

    // Exposed for tests: the whole object as read, or an empty object on any failure.
    Settings loadSettings() const;
    void saveSettings(const Settings &settings) const;

private:
    ThemeService() = default;
};

} // namespace quillory
