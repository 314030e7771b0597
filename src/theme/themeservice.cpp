// SPDX-License-Identifier: MIT
#include "theme/themeservice.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Bracket depth outside strings, counted without recursion, so a hostile file
// never reaches the parser.
bool nestedDeeperThan(const QByteArray &bytes, int limit)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

enum class ReadOutcome { Read, Missing, Unreadable };

// The file's bytes. Opened without blocking, so a pipe in its place cannot hang
// the window, and read only when it is a plain file of at most kMaxSettingsBytes.
ReadOutcome readSettingsFile(const QString &path, QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxSettingsBytes)
        return ReadOutcome::Unreadable;
    // Room for the size measured and one byte more, to see a file that grew since.
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > kMaxSettingsBytes)
                return ReadOutcome::Unreadable;
            bytes.resize(std::min<qsizetype>(2 * total, kMaxSettingsBytes + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadOutcome::Unreadable;
        if (got == 0)
            break;
        total += got;
    }
    bytes.truncate(total);
    return ReadOutcome::Read;
}

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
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
    const QString path = filePath();
    QByteArray bytes;
    switch (readSettingsFile(path, bytes)) {
    case ReadOutcome::Missing:
        return Settings::object();
    case ReadOutcome::Unreadable:
        m_unreadableFile = path;
        return Settings::object();
    case ReadOutcome::Read:
        break;
    }
    if (nestedDeeperThan(bytes, kMaxNesting))
        return Settings::object();
    // The parser rejects invalid UTF-8 inside strings and anything that is not JSON.
    Settings parsed = Settings::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return Settings::object();
    return parsed;
}

void ThemeService::saveSettings(const Settings &settings) const
{
    const QString target = filePath();
    if (target == m_unreadableFile)
        return;
    if (!QDir().mkpath(dirPath()))
        return;
    const std::string text = settings.dump();
    // A name nobody else has made: whatever lies at a name chosen before (a link
    // to another file, a pipe nobody reads) is never opened.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(target) + ".tmp-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return;
    }
    if (fd < 0)
        return;
    const bool written = writeAll(fd, text);
    const bool closed = ::close(fd) == 0;
    // rename(2) replaces the old file in one step, so a reader never sees half a file.
    if (written && closed && std::rename(temporary.constData(), QFile::encodeName(target).constData()) == 0)
        return;
    // The failure stays silent, and leaves no half-written or orphaned file behind.
    ::unlink(temporary.constData());
}

void ThemeService::forgetUnreadableFile()
{
    m_unreadableFile.clear();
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
