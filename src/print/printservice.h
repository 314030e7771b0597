// SPDX-License-Identifier: MIT
#pragma once

#include "print/pdfdocument.h"
#include "print/textspan.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace quillory {

// Turns a document into a PDF: a monospaced source listing or the rendered
// Markdown. Owns the printing fonts, loaded from the application's assets at the
// first print and kept for the life of the process.
class PrintService
{
public:
    // The fonts a printout is set in, as registered with the font database.
    struct Theme
    {
        QString sansFamily; // regular, bold, oblique and bold oblique faces
        QString monoFamily;
        QString iconFamily; // the alerts' icons; empty when the icon font is missing
        // The body face with its fallbacks for characters it lacks: sans, then mono.
        QStringList sans() const { return {sansFamily, monoFamily}; }
        QStringList mono() const { return {monoFamily, sansFamily}; }
    };

    // The name a printout goes by: the last segment of the document's path, or
    // "Quillory Document" for a document without a file.
    static QString documentTitle(const std::optional<QString> &file);

    // The two builds below load the fonts first, so they run on the application's
    // thread; prepare() and build() split them for a build on another thread.
    //
    // US Letter, margins 36, the whole text in DejaVu Sans Mono 9.5 with 2 points
    // between lines, wrapping at the right margin.
    static Either<QByteArray> buildSourceDocument(const QString &text, const QString &title);
    // US Letter, margins 40, the text parsed as GitHub-flavoured Markdown and laid
    // out by MarkdownPdfBuilder; an empty document gives one blank page. Pictures are
    // found relative to `documentFile`.
    static Either<QByteArray>
    buildMarkdownDocument(const QString &text, const QString &title,
                          const std::optional<QString> &documentFile = std::nullopt);

    // What a printout is made of; the job holds its own copies.
    struct Job
    {
        QString text;
        QString title;
        bool rendered = true; // the rendered Markdown, else the source listing
        std::optional<QString> documentFile;
        Theme theme;
    };
    // How far a build has come: `done` blocks of `total` laid out (total 0 while the
    // parse still runs). Called on the building thread; returning false abandons
    // the build.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // A job for the document, with the fonts loaded (on the calling thread, which
    // must be the application's), or why the fonts cannot be loaded.
    static Either<Job> prepare(const QString &text, const QString &title, bool rendered,
                               const std::optional<QString> &documentFile);
    // Builds the PDF of a prepared job. Safe on any thread, for any number of jobs
    // at once: it touches no state of the window. The Markdown is parsed on a
    // second thread while the first lays out and paints what is ready. A failure
    // is the writer's reason, or that the progress abandoned the build.
    static Either<QByteArray> build(const Job &job, const Progress &progress = {});

    struct Asset
    {
        QByteArray bytes;
        QString error; // set when the asset could not be read
    };
    using AssetLoader = std::function<Asset(const QString &path)>;
    // Replaces how font assets are read (tests count and fail reads with it); an
    // empty loader restores the resource reader.
    static void setAssetLoader(AssetLoader loader);
    // Forgets the loaded fonts, so the next print loads them again.
    static void resetFontCache();

    // Fills the font cache at the first call; later calls do nothing. Returns the
    // reason when a font could not be loaded.
    static QString ensureFonts();
    // The fonts of the cache. Only valid after ensureFonts() succeeded.
    static Theme theme();
};

} // namespace quillory
