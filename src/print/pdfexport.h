// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace quillory {

// The headless print: `--export-pdf OUT.pdf [--source] IN.md` writes the PDF that
// printing IN.md would produce (rendered, or the source listing with --source)
// without showing a window.
class PdfExport
{
public:
    static constexpr const char *kOption = "--export-pdf";
    static constexpr const char *kUsage = "Usage: quillory --export-pdf OUT.pdf [--source] IN.md\n";

    // `args` are the words after the option. Needs a QGuiApplication. Returns the
    // process exit code: 0 when the PDF was written; otherwise "Unable to export: "
    // and the reason went to stderr.
    static int run(const QStringList &args);
};

} // namespace quillory
