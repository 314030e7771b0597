// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include "app/markdowneditorapp.h"
#include "base/markdownfiles.h"
#include "base/threadheap.h"
#include "base/tracelog.h"
#include "base/version.h"
#include "platform/qtplatform.h"
#include "print/pdfexport.h"
#include "shell/markdowneditorscreenstate.h"
#include "shell/windowsizememory.h"
#include "theme/themeservice.h"
#include "window/appwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

static void initAssetResources()
{
    Q_INIT_RESOURCE(assets);
}

namespace quillory {

namespace {

QByteArray usage()
{
    return QStringLiteral(
               "Usage: quillory [--] [FILE.md]\n"
               "A lightweight Markdown viewer and editor.\n"
               "\n"
               "  FILE.md            open this Markdown file at start (a name ending in\n"
               "                     %1, in any letter case)\n"
               "  --                 end of the options: the next argument is the file\n"
               "  --export-pdf OUT.pdf [--source] IN.md\n"
               "                     write the printout of IN.md to OUT.pdf without opening a window\n"
               "                     (rendered Markdown, or the source listing with --source)\n"
               "  --help             show this help and exit\n"
               "  --version          show the version and exit\n")
        .arg(MarkdownFiles::endingsText())
        .toLocal8Bit();
}

// Quits on the turn of the event loop after the first paint of any widget of the
// window, once the frame has reached the screen. (The window itself may never get
// a paint event: its opaque page covers it.)
class FirstPaintExit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

void exitAfterFirstPaint(QWidget *window)
{
    qApp->installEventFilter(new FirstPaintExit(window));
}

// For the whole-process benchmark: every paint of a widget of the window, and each
// turn of the event loop that came more than 30 ms late (the window was stalled).
class PaintTrace : public QObject
{
public:
    explicit PaintTrace(QObject *parent) : QObject(parent)
    {
        m_probe.setInterval(5);
        connect(&m_probe, &QTimer::timeout, this, [this] {
            const qint64 gap = m_sinceLastTurn.restart();
            if (gap > 30)
                tracelog::mark(qPrintable(QStringLiteral("stall:%1").arg(gap)));
        });
        m_sinceLastTurn.start();
        m_probe.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            tracelog::mark("paint");
        return false;
    }

private:
    QTimer m_probe;
    QElapsedTimer m_sinceLastTurn;
};

} // namespace

void tuneMemoryAllocator()
{
#ifdef __GLIBC__
    // By default the allocator raises this threshold to the size of the largest
    // block freed so far (say, the bytes of a file just read), and blocks under it
    // come from the heap, where growing one means copying it to fresh pages. Above
    // the threshold a block is mapped on its own and grows in place.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // Rendering a document allocates and frees many small blocks; memory given
    // back to the system after each rendering has to be faulted in again for the
    // next one, which costs more than the rendering's own work on some machines.
    // Keep up to 256 MB of freed heap for reuse.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    // Small freed blocks are not merged with their neighbours at once but kept in
    // "fast bins", all merged later in one go when a large block is freed. After the
    // parse thread frees its tree, that one go took the window 150 ms. The per-thread
    // caches still make small blocks fast.
    mallopt(M_MXFAST, 0);
#endif
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// (The address sanitizer brings its own allocator.)
#define QUILLORY_HUGE_PAGES 1
#endif

#ifdef QUILLORY_HUGE_PAGES
namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES";
constexpr char kHugePagesTunable[] = "glibc.malloc.hugetlb=1";
// Set across the re-start to what GLIBC_TUNABLES held before ("-" for nothing), so
// the programs the app starts see the user's own environment.
constexpr char kTunablesBefore[] = "QUILLORY_TUNABLES_BEFORE";

bool hugePagesOnlyWhenAsked()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line.find("[madvise]") != std::string::npos;
}

// The file the code of this very function was mapped from, as the kernel names
// it (the way it names /proc/self/exe): empty when it cannot be told.
std::string fileOfThisCode()
{
    const auto here = reinterpret_cast<std::uintptr_t>(&fileOfThisCode);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        int pathAt = 0;
        // start-end perms offset dev inode, then the path after blanks.
        const int fields =
            std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %*s %*s %n", &start, &end, &pathAt);
        if (fields < 2 || pathAt <= 0)
            continue;
        if (here >= start && here < end)
            return line.substr(std::size_t(pathAt));
    }
    return {};
}

} // namespace
#endif

void preferHugePages(char **argv)
{
#ifdef QUILLORY_HUGE_PAGES
    if (const char *before = std::getenv(kTunablesBefore)) {
        // This is the re-started process: the allocator has read its setting.
        if (std::strcmp(before, "-") == 0)
            unsetenv(kTunables);
        else
            setenv(kTunables, before, 1);
        unsetenv(kTunablesBefore);
        threadheap::setHugePagesWanted(true);
        return;
    }
    const char *tunables = std::getenv(kTunables);
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb")) {
        // The user's own choice stands, for the worker threads' heaps too.
        threadheap::setHugePagesWanted(std::strstr(tunables, kHugePagesTunable) != nullptr);
        return;
    }
    if (std::getenv("QUILLORY_SMALL_PAGES") || !hugePagesOnlyWhenAsked())
        return;
    const std::string before = tunables ? tunables : "-";
    const std::string wanted = tunables && *tunables ? std::string(tunables) + ':' + kHugePagesTunable
                                                     : std::string(kHugePagesTunable);
    setenv(kTunablesBefore, before.c_str(), 1);
    setenv(kTunables, wanted.c_str(), 1);
    // The program's own file by its name, so the process keeps its name too. Only
    // when that file is the app: started through the dynamic loader by hand, it is
    // the loader, which would take the app's first argument for the program to run.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        if (fileOfThisCode() == self)
            execv(self, argv);
    }
    // Could not start again: go on with small pages.
    unsetenv(kTunablesBefore);
    if (before == "-")
        unsetenv(kTunables);
    else
        setenv(kTunables, before.c_str(), 1);
#else
    (void)argv;
#endif
}

void initResources()
{
    initAssetResources();
}

int runApplication(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage().constData(), stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillory %s\n", kVersion);
        return 0;
    }

    if (argc > 1 && std::strcmp(argv[1], PdfExport::kOption) == 0) {
        // No window, so no display is needed. The toolkit's own notes (a missing
        // runtime folder, scripts no font can shape) are not the user's business:
        // stderr carries only the command's answer.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtFatalMsg)
                std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
        });
        QGuiApplication app(argc, argv);
        QStringList words = QGuiApplication::arguments().mid(2);
        return PdfExport::run(words);
    }

    preferHugePages(argv);
    tuneMemoryAllocator();
    tracelog::mark("main");
    // 1-2. The toolkit's binding to the platform and the window manager.
    QApplication app(argc, argv);
    QtPlatform::install();
    initResources();
    QApplication::setApplicationName(QStringLiteral("Quillory"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // Ties the window to its desktop entry (launcher icon, task switcher grouping).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillory.Quillory"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon/quillory-logo-white-black-icon.png")));
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

    QStringList args = QApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();

    // 3-5. Theme, then the stored size (each a fresh read), or the default size.
    const ThemeMode theme = ThemeService::instance().loadThemeNow();
    const std::optional<QSizeF> stored = ThemeService::instance().loadWindowSizeNow();

    // 6. Size first, then show and focus: the window never appears at another size.
    AppWindow window;
    window.setWindowTitle(QStringLiteral("Quillory"));
    const QScreen *screen = window.screen();
    window.resize(
        WindowSizeMemory::openingSize(stored, screen ? screen->availableGeometry().size() : QSize()));
    window.show();
    window.activateWindow();
    window.raise();

    // 7. The root object and its screen.
    MarkdownEditorApp root(args, theme, &window);
    root.start();

    // For the start-up benchmark: leave as soon as the first frame has been painted.
    if (qEnvironmentVariableIsSet("QUILLORY_EXIT_AFTER_FIRST_FRAME"))
        exitAfterFirstPaint(&window);
    if (tracelog::enabled())
        qApp->installEventFilter(new PaintTrace(&window));

    return QApplication::exec();
}

} // namespace quillory
