// SPDX-License-Identifier: MIT
#include "render/markuppalette.h"

namespace quillory {

namespace {

// Pairs a token class with its light and dark colours; codeColor picks one set by its flag.
struct TokenColors
{
    const char *tokenClass;
    QRgb light;
    QRgb dark;
};

// codeColor searches this list in order for an exact class match, so a class that is not listed
// gives an invalid QColor.
const TokenColors kTokens[] = {
    {"hl-keyword", 0xCF222E, 0xFF7B72}, {"hl-type", 0x953800, 0xFFA657},
    {"hl-string", 0x0A3069, 0xA5D6FF},  {"hl-comment", 0x6E7781, 0x8B949E},
    {"hl-number", 0x0550AE, 0x79C0FF},  {"hl-function", 0x8250DF, 0xD2A8FF},
    {"hl-meta", 0x116329, 0x7EE787},
};

// An alert kind's two colours and its icon, both as a ligature name and as a code point.
struct AlertLook
{
    const char *kind;
    QRgb light;
    QRgb dark;
    const char *icon;
    char16_t codePoint;
};

// The kinds listed here are the only ones that alertKind accepts and that the lookups below find.
const AlertLook kAlerts[] = {
    {"note", 0x0969DA, 0x4493F8, "info", 0xE88E},
    {"tip", 0x1A7F37, 0x3FB950, "lightbulb", 0xE0F0},
    {"important", 0x8250DF, 0xAB7DF8, "announcement", 0xE85A},
    {"warning", 0x9A6700, 0xD29922, "warning", 0xE002},
    {"caution", 0xD1242F, 0xF85149, "report", 0xE160},
};

// Exact, case-sensitive match on the kind. An unknown kind gives null, which each caller below
// turns into an empty or invalid value.
const AlertLook *alert(const QString &kind)
{
    for (const AlertLook &look : kAlerts) {
        if (kind == QLatin1String(look.kind))
            return &look;
    }
    return nullptr;
}

} // namespace

QColor MarkupPalette::codeColor(const QString &tokenClass, bool dark)
{
    for (const TokenColors &token : kTokens) {
        if (tokenClass == QLatin1String(token.tokenClass))
            return QColor::fromRgb(dark ? token.dark : token.light);
    }
    return {};
}

// The prefix may appear anywhere in the class. "markdown-alert markdown-alert-tip" matches at 15,
// and the text after it, cut at the first space, gives "tip". "markdown-alert-foo" gives an empty
// kind because foo is not listed.
QString MarkupPalette::alertKind(const QString &elementClass)
{
    static const QString prefix = QStringLiteral("markdown-alert-");
    const qsizetype at = elementClass.indexOf(prefix);
    if (at < 0)
        return {};
    const QString kind = elementClass.mid(at + prefix.size()).section(QLatin1Char(' '), 0, 0);
    return alert(kind) ? kind : QString();
}

QColor MarkupPalette::alertColor(const QString &kind, bool dark)
{
    const AlertLook *look = alert(kind);
    return look ? QColor::fromRgb(dark ? look->dark : look->light) : QColor();
}

QString MarkupPalette::alertIconName(const QString &kind)
{
    const AlertLook *look = alert(kind);
    return look ? QString::fromLatin1(look->icon) : QString();
}

QChar MarkupPalette::alertIconCodePoint(const QString &kind)
{
    const AlertLook *look = alert(kind);
    return look ? QChar(look->codePoint) : QChar();
}

} // namespace quillory
