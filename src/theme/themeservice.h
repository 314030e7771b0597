// SPDX-License-Identifier: MIT
#pragma once

#include "theme/thememode.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace quillory {

// The two remembered settings (theme and window size) in one small JSON file in
// the user's profile folder. Nothing is held in memory: every read goes to the
// file, every write replaces the whole file through a fresh temporary file and a
// rename. Nothing here ever reports a failure: reads fall back to defaults, writes
// fail silently. A settings file that exists but could not be read (no permission,
// not a plain file, too large) is never written over for the rest of the run: what
// it holds is the user's, and the app works on with defaults.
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
    // Exposed for tests: forgets that the settings file could not be read.
    void forgetUnreadableFile();

    // Documents nested deeper than this are refused unparsed: the file holds two
    // shallow members, and writing a deep tree back out would recurse once a level.
    static constexpr int kMaxNesting = 64;

private:
    ThemeService() = default;

    // The settings file found unreadable during this run, which is left alone.
    mutable QString m_unreadableFile;
};

} // namespace quillory
