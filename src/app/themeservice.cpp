// SPDX-License-Identifier: MIT
#include "app/themeservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace quillory {

namespace {

// The file holds two small members. Anything much larger is not ours; reading it
// whole would only cost time and memory before it fails to parse.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

QString home()
{
    const QByteArray value = qgetenv("HOME");
    return value.isNull() ? QStringLiteral(".") : QString::fromLocal8Bit(value);
}

} // namespace

ThemeService &ThemeService::instance()
{
    static ThemeService service;
    return service;
}

QString ThemeService::dirPath()
{
    return QDir::toNativeSeparators(home() + QStringLiteral("/.quillory"));
}

QString ThemeService::filePath()
{
    return dirPath() + QDir::separator() + QStringLiteral("quillory.json");
}

ThemeService::Settings ThemeService::loadSettings() const
{
    QFile file(filePath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return Settings::object();
    if (file.size() > kMaxSettingsBytes)
        return Settings::object();
    const QByteArray bytes = file.read(kMaxSettingsBytes + 1);
    if (bytes.size() > kMaxSettingsBytes)
        return Settings::object();
    // The parser rejects invalid UTF-8 inside strings and anything that is not JSON.
    Settings parsed = Settings::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return Settings::object();
    return parsed;
}

void ThemeService::saveSettings(const Settings &settings) const
{
    if (!QDir().mkpath(dirPath()))
        return;
    const QString target = filePath();
    const QString temporary = target + QStringLiteral(".tmp");
    const std::string text = settings.dump();
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    bool written = out.write(text.data(), qint64(text.size())) == qint64(text.size()) && out.flush();
    out.close();
    written = written && out.error() == QFileDevice::NoError;
    // rename(2) replaces the old file in one step, so a reader never sees half a file.
    if (written &&
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0)
        return;
    // The failure stays silent, and leaves no half-written or orphaned file behind.
    out.remove();
}

ThemeMode ThemeService::loadThemeNow() const
{
    const Settings settings = loadSettings();
    const auto it = settings.find("theme");
    if (it == settings.end() || !it->is_string())
        return ThemeMode::Light;
    const QString value = QString::fromStdString(it->get<std::string>());
    return value.compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0 ? ThemeMode::Dark
                                                                          : ThemeMode::Light;
}

void ThemeService::saveThemeNow(ThemeMode mode) const
{
    Settings settings = loadSettings();
    settings["theme"] = mode == ThemeMode::Dark ? "dark" : "light";
    saveSettings(settings);
}

std::optional<QSizeF> ThemeService::loadWindowSizeNow() const
{
    const Settings settings = loadSettings();
    const auto window = settings.find("window");
    if (window == settings.end() || !window->is_object())
        return std::nullopt;
    const auto width = window->find("width");
    const auto height = window->find("height");
    if (width == window->end() || height == window->end() || !width->is_number() || !height->is_number())
        return std::nullopt;
    const double w = width->get<double>();
    const double h = height->get<double>();
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    return QSizeF(w, h);
}

void ThemeService::saveWindowSizeNow(QSizeF size) const
{
    Settings settings = loadSettings();
    Settings window = Settings::object();
    window["width"] = double(size.width());
    window["height"] = double(size.height());
    settings["window"] = std::move(window);
    saveSettings(settings);
}

// Each task does its whole read-change-write without yielding to the event loop,
// so two saves started close together run one after the other: neither loses the
// other's change and they never share the temporary file.
QCoro::Task<ThemeMode> ThemeService::loadTheme() const
{
    co_return loadThemeNow();
}

QCoro::Task<> ThemeService::saveTheme(ThemeMode mode) const
{
    saveThemeNow(mode);
    co_return;
}

QCoro::Task<std::optional<QSizeF>> ThemeService::loadWindowSize() const
{
    co_return loadWindowSizeNow();
}

QCoro::Task<> ThemeService::saveWindowSize(QSizeF size) const
{
    saveWindowSizeNow(size);
    co_return;
}

} // namespace quillory
