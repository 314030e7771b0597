// SPDX-License-Identifier: MIT
#include "markdown/codehighlighter.h"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace quillory {

namespace {

// Info-string words and the definition file that colours them. Where Debian's
// definitions lack a language, the nearest one with the same comments, strings
// and numbers stands in (TypeScript: JavaScript; Kotlin and Swift: Scala; TOML:
// the conf format; YAML: properties).
const std::map<QString, const char *> &languageFiles()
{
    static const std::map<QString, const char *> files = {
        {u"bash"_qs, "sh.lang"},
        {u"sh"_qs, "sh.lang"},
        {u"shell"_qs, "sh.lang"},
        {u"zsh"_qs, "zsh.lang"},
        {u"console"_qs, "sh.lang"},
        {u"c"_qs, "c.lang"},
        {u"h"_qs, "c.lang"},
        {u"cpp"_qs, "cpp.lang"},
        {u"c++"_qs, "cpp.lang"},
        {u"cxx"_qs, "cpp.lang"},
        {u"cc"_qs, "cpp.lang"},
        {u"hpp"_qs, "cpp.lang"},
        {u"cs"_qs, "csharp.lang"},
        {u"csharp"_qs, "csharp.lang"},
        {u"c#"_qs, "csharp.lang"},
        {u"css"_qs, "css.lang"},
        {u"diff"_qs, "diff.lang"},
        {u"patch"_qs, "diff.lang"},
        {u"go"_qs, "go.lang"},
        {u"golang"_qs, "go.lang"},
        {u"html"_qs, "html.lang"},
        {u"htm"_qs, "html.lang"},
        {u"xhtml"_qs, "html.lang"},
        {u"java"_qs, "java.lang"},
        {u"javascript"_qs, "javascript.lang"},
        {u"js"_qs, "javascript.lang"},
        {u"jsx"_qs, "javascript.lang"},
        {u"mjs"_qs, "javascript.lang"},
        {u"typescript"_qs, "javascript.lang"},
        {u"ts"_qs, "javascript.lang"},
        {u"tsx"_qs, "javascript.lang"},
        {u"json"_qs, "json.lang"},
        {u"kotlin"_qs, "scala.lang"},
        {u"kt"_qs, "scala.lang"},
        {u"lua"_qs, "lua.lang"},
        {u"makefile"_qs, "makefile.lang"},
        {u"make"_qs, "makefile.lang"},
        {u"mk"_qs, "makefile.lang"},
        {u"php"_qs, "php.lang"},
        {u"python"_qs, "python.lang"},
        {u"py"_qs, "python.lang"},
        {u"python3"_qs, "python.lang"},
        {u"ruby"_qs, "ruby.lang"},
        {u"rb"_qs, "ruby.lang"},
        {u"rust"_qs, "rust.lang"},
        {u"rs"_qs, "rust.lang"},
        {u"sql"_qs, "sql.lang"},
        {u"swift"_qs, "scala.lang"},
        {u"toml"_qs, "conf.lang"},
        {u"xml"_qs, "xml.lang"},
        {u"svg"_qs, "xml.lang"},
        {u"yaml"_qs, "properties.lang"},
        {u"yml"_qs, "properties.lang"},
        {u"perl"_qs, "perl.lang"},
        {u"haskell"_qs, "haskell.lang"},
        {u"scala"_qs, "scala.lang"},
        {u"ini"_qs, "conf.lang"},
        {u"latex"_qs, "latex.lang"},
    };
    return files;
}

const char *classFor(const std::string &element)
{
    static const std::map<std::string, const char *> classes = {
        {"keyword", "hl-keyword"},    {"type", "hl-type"},         {"usertype", "hl-type"},
        {"classname", "hl-type"},     {"string", "hl-string"},     {"regexp", "hl-string"},
        {"specialchar", "hl-string"}, {"comment", "hl-comment"},   {"todo", "hl-comment"},
        {"number", "hl-number"},      {"function", "hl-function"}, {"predef_func", "hl-function"},
        {"preproc", "hl-meta"},       {"label", "hl-meta"},        {"attribute", "hl-type"},
        {"predef_var", "hl-keyword"}, {"variable", "hl-type"},     {"property", "hl-type"},
        {"section", "hl-meta"},       {"value", "hl-string"},      {"url", "hl-string"},
    };
    auto it = classes.find(element);
    return it == classes.end() ? nullptr : it->second;
}

// Collects the pieces of the text in order: the library hands every piece of a
// line to the formatter of its kind, plain text to the default one.
class Pieces
{
public:
    void add(const std::string &text, const char *cssClass)
    {
        if (text.empty())
            return;
        const QString piece = QString::fromStdString(text);
        if (!cssClass) {
            addPlain(piece);
            return;
        }
        static const MarkdownTag spanTag(QStringLiteral("span"));
        MarkdownNode span = MarkdownNode::makeElement(spanTag);
        span.attributes.append({QStringLiteral("class"), classNames().value(cssClass)});
        span.children.push_back(MarkdownNode::makeText(piece));
        nodes.push_back(std::move(span));
    }
    void addPlain(const QString &text)
    {
        if (!nodes.empty() && nodes.back().isText())
            nodes.back().text += text;
        else
            nodes.push_back(MarkdownNode::makeText(text));
    }
    std::vector<MarkdownNode> nodes;

private:
    // One shared string per class.
    static const QHash<const char *, QString> &classNames()
    {
        static const QHash<const char *, QString> names = [] {
            QHash<const char *, QString> result;
            for (const char *name :
                 {"hl-keyword", "hl-type", "hl-string", "hl-comment", "hl-number", "hl-function", "hl-meta"})
                result.insert(name, QString::fromLatin1(name));
            return result;
        }();
        return names;
    }
};

class PieceFormatter : public srchilite::Formatter
{
public:
    PieceFormatter(Pieces *&pieces, const char *cssClass) : m_pieces(pieces), m_class(cssClass) {}
    void format(const std::string &s, const srchilite::FormatterParams *) override
    {
        if (m_pieces)
            m_pieces->add(s, m_class);
    }

private:
    Pieces *&m_pieces;
    const char *m_class;
};

class Engine
{
public:
    Engine()
        : m_dataDir(srchilite::Settings::retrieveDataDir())
        , m_definitions(&m_rules)
        , m_formatters(srchilite::FormatterPtr(new PieceFormatter(m_current, nullptr)))
    {
        for (const char *element :
             {"keyword",   "type",       "usertype", "classname", "string",      "regexp",  "specialchar",
              "comment",   "todo",       "number",   "function",  "predef_func", "preproc", "label",
              "attribute", "predef_var", "variable", "property",  "section",     "value",   "url"}) {
            m_formatters.addFormatter(
                element, srchilite::FormatterPtr(new PieceFormatter(m_current, classFor(element))));
        }
    }

    std::vector<MarkdownNode> highlight(const char *file, const QString &text,
                                        const CodeHighlighter::Budget &budget)
    {
        srchilite::HighlightStatePtr state;
        try {
            state = m_definitions.getHighlightState(m_dataDir, file);
        } catch (...) {
            return {};
        }
        if (!state)
            return {};
        Pieces pieces;
        m_current = &pieces;
        QElapsedTimer spent;
        spent.start();
        try {
            srchilite::SourceHighlighter highlighter(state);
            highlighter.setFormatterManager(&m_formatters);
            highlighter.setOptimize(true);
            qsizetype start = 0;
            while (start < text.size()) {
                qsizetype end = text.indexOf(QLatin1Char('\n'), start);
                if (end < 0)
                    end = text.size();
                const QString line = text.mid(start, end - start);
                if (budget.maxLineLength > 0 && line.size() > budget.maxLineLength) {
                    // A very long line (minified code) is left plain; the next line
                    // starts over from the language's main state.
                    pieces.addPlain(line);
                    highlighter.clearStateStack();
                    highlighter.setCurrentState(highlighter.getMainState());
                } else {
                    highlighter.highlightParagraph(line.toStdString());
                }
                if (end < text.size())
                    pieces.addPlain(QStringLiteral("\n"));
                start = end + 1;
                if (budget.blockMs > 0) {
                    const qint64 allowedUs = std::min<qint64>(qint64(budget.blockMs) * 1000 +
                                                                  qint64(budget.microsecondsPerChar) * start,
                                                              qint64(budget.maxBlockMs) * 1000);
                    if (spent.nsecsElapsed() / 1000 > allowedUs) {
                        m_current = nullptr;
                        return {};
                    }
                }
            }
        } catch (...) {
            m_current = nullptr;
            return {};
        }
        m_current = nullptr;
        // The pieces must give the text back unchanged; otherwise stay plain.
        QString joined;
        joined.reserve(text.size());
        for (const auto &node : pieces.nodes)
            joined += node.isText() ? node.text : node.children.front().text;
        if (joined != text)
            return {};
        return std::move(pieces.nodes);
    }

private:
    std::string m_dataDir;
    srchilite::RegexRuleFactory m_rules;
    srchilite::LangDefManager m_definitions;
    Pieces *m_current = nullptr;
    srchilite::FormatterManager m_formatters;
};

const char *fileFor(const QString &language)
{
    const auto &files = languageFiles();
    auto it = files.find(language.toLower());
    return it == files.end() ? nullptr : it->second;
}

} // namespace

// Measured with bench_colour on the development machine (2 cores, under load), a
// line `"` + `\"` x N (a string that never closes) in Python, Perl, Ruby or Lua
// takes, by its length: 200 characters 5 ms, 300 15 ms, 400 32 ms, 600 100 ms,
// 800 230 ms, 1200 0.85 s, 1600 1.8 s: the work grows with the cube of the length,
// and turns bad between 400 and 600. Ordinary code takes 1.2-2.3 microseconds a
// character (a block of 2000 lines of Python 0.14 s, of C++ 0.27 s).
// - Lines over 500 characters stay plain: one line, which cannot be stopped once
//   started, then costs at most about 60 ms. Lines that long are rare in code
//   worth colouring (minified code, data).
// - A block may take 50 ms, plus 10 microseconds for each character coloured so
//   far (five to eight times what ordinary code takes, so a slow spell does not
//   leave it plain), and never more than 2 s (the longest block coloured, 256 KB,
//   takes about 0.6 s). Lines that backtrack cost 50 to 100 times ordinary code a
//   character: such a block stops after a few of them.
// So a block costs at most about its own allowance plus 60 ms, and a hostile one
// about 0.1 s, however long its lines or the block.
const CodeHighlighter::Budget CodeHighlighter::kBudget{500, 50, 10, 2000};

bool CodeHighlighter::knows(const QString &language)
{
    return fileFor(language) != nullptr;
}

std::vector<MarkdownNode> CodeHighlighter::highlight(const QString &language, const QString &text,
                                                     const Budget &budget)
{
    const char *file = fileFor(language);
    if (!file || text.isEmpty() || text.size() > kMaxLength)
        return {};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static Engine engine;
    return engine.highlight(file, text, budget);
}

} // namespace quillory
