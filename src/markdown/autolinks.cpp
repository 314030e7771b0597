// SPDX-License-Identifier: MIT
#include "markdown/autolinks.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm/chunk.h>
#include <cmark-gfm/cmark_ctype.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/utf8.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::autolinks {

namespace {

using Bytes = std::string_view;

bool isAlpha(char c)
{
    return cmark_isalpha(static_cast<unsigned char>(c));
}

bool isAlnum(char c)
{
    return cmark_isalnum(static_cast<unsigned char>(c));
}

bool isSpace(char c)
{
    return cmark_isspace(static_cast<unsigned char>(c));
}

// A character that may be part of a host name: anything but white space and
// punctuation, read from `text` as UTF-8 (a byte that starts no character is not).
bool isHostChar(Bytes text)
{
    int32_t c = 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    if (cmark_utf8proc_iterate(bytes, bufsize_t(text.size()), &c) < 0)
        return false;
    return !cmark_utf8proc_is_space(c) && !cmark_utf8proc_is_punctuation(c);
}

// The host name at the start of `text`: how far it goes (0 when it is not one: an
// underscore is allowed only before the last two labels, and unless `allowShort`
// there must be a dot), and the dot before its last two labels (0 when none).
struct Host
{
    size_t length = 0;
    size_t secondLastDot = 0;
};

Host readHost(Bytes text, bool allowShort)
{
    Host host;
    size_t at = 1;
    size_t dots = 0;
    size_t lastDot = 0;
    size_t underscoresBefore = 0; // in the label before the last dot
    size_t underscores = 0;       // in the label after it
    for (; text.size() > 1 && at < text.size() - 1; ++at) {
        if (text[at] == '_') {
            ++underscores;
        } else if (text[at] == '.') {
            underscoresBefore = underscores;
            underscores = 0;
            ++dots;
            host.secondLastDot = lastDot;
            lastDot = at;
        } else if (!isHostChar(text.substr(at)) && text[at] != '-') {
            break;
        }
    }
    if (underscoresBefore == 0 && underscores == 0 && (allowShort || dots > 0))
        host.length = at;
    return host;
}

// Where a link that could run to `end` really ends: not past a '<', and without
// the punctuation that usually closes the sentence around it (a closing
// parenthesis only when it has no partner in the link, an entity-like "&name;" as a
// whole).
size_t trimmedEnd(Bytes text, size_t end)
{
    if (const size_t angle = text.substr(0, end).find('<'); angle != Bytes::npos)
        end = angle;
    // Counted once: trimming takes off closing parentheses only, one at a time.
    size_t opening = 0;
    size_t closing = 0;
    for (size_t i = 0; i < end; ++i) {
        opening += text[i] == '(';
        closing += text[i] == ')';
    }
    while (end > 0) {
        const char last = text[end - 1];
        if (std::strchr("?!.,:*_~'\"", last)) {
            --end;
        } else if (last == ';') {
            size_t name = end >= 2 ? end - 2 : 0;
            while (name > 0 && isAlpha(text[name]))
                --name;
            end = end >= 2 && name < end - 2 && text[name] == '&' ? name : end - 1;
        } else if (last == ')') {
            if (closing <= opening)
                break;
            --closing;
            --end;
        } else {
            break;
        }
    }
    return end;
}

bool startsWithNoCase(Bytes text, Bytes prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The allocator of the tree `node` is in: cmark-gfm joins only nodes made by one.
cmark_mem *memoryOf(cmark_node *node)
{
    return node->content.mem;
}

cmark_node *linkNode(cmark_mem *mem, const std::string &url, const std::string &text)
{
    cmark_node *link = cmark_node_new_with_mem(CMARK_NODE_LINK, mem);
    cmark_node_set_url(link, url.c_str());
    cmark_node *label = cmark_node_new_with_mem(CMARK_NODE_TEXT, mem);
    cmark_node_set_literal(label, text.c_str());
    cmark_node_append_child(link, label);
    return link;
}

// An address with a scheme, as the inline parser reaches the ':' after it; the
// scheme's letters were already taken as text and are taken back.
cmark_node *matchScheme(cmark_syntax_extension *, cmark_parser *, cmark_node *parent, unsigned char c,
                        cmark_inline_parser *inlineParser)
{
    if (c != ':' || cmark_inline_parser_in_bracket(inlineParser, false) ||
        cmark_inline_parser_in_bracket(inlineParser, true))
        return nullptr;
    const cmark_chunk *chunk = cmark_inline_parser_get_chunk(inlineParser);
    const int offset = cmark_inline_parser_get_offset(inlineParser);
    const Bytes all(reinterpret_cast<const char *>(chunk->data), size_t(chunk->len));
    const Bytes rest = all.substr(size_t(offset)); // from the ':'
    if (rest.size() < 4 || rest[1] != '/' || rest[2] != '/')
        return nullptr;
    int schemeLength = 0;
    while (schemeLength < offset && isAlpha(all[size_t(offset - schemeLength - 1)]))
        ++schemeLength;
    const Bytes address = all.substr(size_t(offset - schemeLength));
    bool known = false;
    for (const Bytes scheme : {Bytes("http://"), Bytes("https://"), Bytes("ftp://")}) {
        if (address.size() > scheme.size() && startsWithNoCase(address, scheme) &&
            isHostChar(address.substr(scheme.size()))) {
            known = true;
            break;
        }
    }
    if (!known)
        return nullptr;
    size_t end = 3; // past "://"
    const size_t host = readHost(rest.substr(end), true).length;
    if (host == 0)
        return nullptr;
    end += host;
    while (end < rest.size() && !isSpace(rest[end]))
        ++end;
    end = trimmedEnd(rest, end);
    if (end == 0)
        return nullptr;
    cmark_inline_parser_set_offset(inlineParser, offset + int(end));
    cmark_node_unput(parent, schemeLength);
    const std::string url(address.substr(0, end + size_t(schemeLength)));
    return linkNode(memoryOf(parent), url, url);
}

// A link found in a text: its bytes, and what goes before them in its address.
struct Found
{
    size_t from;
    size_t to;
    const char *prefix; // "http://", "mailto:" or ""
};

// Whether `scheme` (say "mailto:") ends just before `at` in `text`, after `floor`,
// with no letter or digit right before it.
bool schemeBefore(Bytes text, size_t floor, size_t at, Bytes scheme)
{
    if (at < floor + scheme.size() || text.substr(at - scheme.size(), scheme.size()) != scheme)
        return false;
    const size_t start = at - scheme.size();
    return start == floor || !isAlnum(text[start - 1]);
}

// The e-mail addresses in `text` (offsets into it), with "mailto:" or "xmpp:" when
// written before them.
void findMailAddresses(Bytes text, size_t base, std::vector<Found> &found)
{
    size_t offset = 0;
    size_t floor = 0; // the start of the text after the last link
    while (offset < text.size()) {
        const size_t at = text.find('@', offset);
        if (at == Bytes::npos)
            return;
        // Back from the '@' over the name, and a scheme before it.
        bool mailto = true;
        bool xmpp = false;
        size_t back = 0;
        for (; back < at - offset; ++back) {
            const char c = text[at - back - 1];
            if (isAlnum(c) || std::strchr(".+-_", c))
                continue;
            if (c == ':') {
                // The scheme's letters are taken as the name's.
                if (schemeBefore(text, floor, at - back, "mailto:")) {
                    mailto = false;
                    continue;
                }
                if (schemeBefore(text, floor, at - back, "xmpp:")) {
                    mailto = false;
                    xmpp = true;
                    continue;
                }
            }
            break;
        }
        // On from the '@' over the domain (and an XMPP resource).
        const Bytes rest = text.substr(at);
        size_t end = 0;
        int ats = 0;
        int dots = 0;
        for (; end < rest.size(); ++end) {
            const char c = rest[end];
            if (isAlnum(c))
                continue;
            if (c == '@') {
                // A second '@' rules the address out: no need to read on.
                if (++ats > 1)
                    break;
            } else if (c == '.' && end + 1 < rest.size() && isAlnum(rest[end + 1])) {
                ++dots;
            } else if (c == '/' && xmpp) {
                continue;
            } else if (c != '-' && c != '_') {
                break;
            }
        }
        if (back > 0 && end >= 2 && ats == 1 && dots > 0 &&
            (isAlpha(rest[end - 1]) || rest[end - 1] == '.')) {
            end = trimmedEnd(rest, end);
            if (end > 0) {
                found.push_back({base + at - back, base + at + end, mailto ? "mailto:" : ""});
                offset = floor = at + end;
                continue;
            }
        }
        offset = at + 1;
    }
}

// Whether a "www." may start right after `c`: at the start of a line, after white
// space, or after an opening parenthesis or emphasis mark.
bool opensWww(char c)
{
    return isSpace(c) || std::strchr("*_~(", c);
}

// The "www." and e-mail links of one text node. `wwwAtStart`: whether a "www." at
// its very start may be linked; `brackets`: the brackets open before it in its
// block, updated past it.
std::vector<Found> findLinks(Bytes text, bool wwwAtStart, int &brackets)
{
    std::vector<Found> found;
    size_t gap = 0; // where the text since the last "www." link starts
    // A "www." whose name failed for the underscores in its last two labels: any later
    // "www." in the same name fails alike, unless it starts among those labels. They
    // are not read again (a long run of "_www.a_b" took quadratic time).
    size_t failsBefore = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            ++brackets;
            continue;
        }
        if (c == ']') {
            brackets = std::max(0, brackets - 1);
            continue;
        }
        if (c != 'w' || brackets > 0 || !(i == 0 ? wwwAtStart : opensWww(text[i - 1])) ||
            text.substr(i, 4) != "www.")
            continue;
        if (i + 3 < failsBefore)
            continue;
        const Bytes rest = text.substr(i);
        const Host host = readHost(rest, false);
        if (host.length == 0) {
            if (host.secondLastDot > 0)
                failsBefore = i + host.secondLastDot;
            continue;
        }
        size_t end = host.length;
        while (end < rest.size() && !isSpace(rest[end]))
            ++end;
        end = trimmedEnd(rest, end);
        if (end == 0)
            continue;
        findMailAddresses(text.substr(gap, i - gap), gap, found);
        found.push_back({i, i + end, "http://"});
        // Brackets inside the link are its own.
        i += end - 1;
        gap = i + 1;
    }
    findMailAddresses(text.substr(gap), gap, found);
    return found;
}

bool isEmphasis(cmark_node *node)
{
    const cmark_node_type type = cmark_node_get_type(node);
    return type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG ||
           std::strcmp(cmark_node_get_type_string(node), "strikethrough") == 0;
}

// Whether the text node `node` starts where a "www." may begin: at the start of
// its block or of a line, or right after an emphasis mark (which opens or closes
// the element before or around it).
bool wwwMayStart(cmark_node *node)
{
    cmark_node *before = cmark_node_previous(node);
    if (!before) {
        cmark_node *parent = cmark_node_parent(node);
        return !parent || isEmphasis(parent) || cmark_node_get_type(parent) == CMARK_NODE_PARAGRAPH ||
               cmark_node_get_type(parent) == CMARK_NODE_HEADING ||
               std::strcmp(cmark_node_get_type_string(parent), "table_cell") == 0;
    }
    const cmark_node_type type = cmark_node_get_type(before);
    return type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK || isEmphasis(before);
}

// Splits `node` around the links found in it; returns the last node it became.
cmark_node *splitText(cmark_node *node, Bytes text, const std::vector<Found> &found)
{
    cmark_mem *mem = memoryOf(node);
    cmark_node *last = node;
    for (size_t i = 0; i < found.size(); ++i) {
        const Found &link = found[i];
        const std::string label(text.substr(link.from, link.to - link.from));
        cmark_node *linked = linkNode(mem, link.prefix + label, label);
        cmark_node_insert_after(last, linked);
        last = linked;
        const size_t next = i + 1 < found.size() ? found[i + 1].from : text.size();
        if (next > link.to) {
            cmark_node *after = cmark_node_new_with_mem(CMARK_NODE_TEXT, mem);
            cmark_node_set_literal(after, std::string(text.substr(link.to, next - link.to)).c_str());
            cmark_node_insert_after(last, after);
            last = after;
        }
    }
    // Last, as the others were copied from its text.
    cmark_node_set_literal(node, std::string(text.substr(0, found.front().from)).c_str());
    return last;
}

} // namespace

cmark_syntax_extension *schemeExtension()
{
    static cmark_syntax_extension *const extension = [] {
        cmark_syntax_extension *made = cmark_syntax_extension_new("quillory-autolink");
        cmark_syntax_extension_set_match_inline_func(made, matchScheme);
        cmark_llist *special = cmark_llist_append(cmark_get_default_mem_allocator(), nullptr,
                                                  reinterpret_cast<void *>(static_cast<uintptr_t>(':')));
        cmark_syntax_extension_set_special_inline_chars(made, special);
        return made;
    }();
    return extension;
}

void linkBareAddresses(cmark_node *block)
{
    int brackets = 0;
    cmark_iter *iter = cmark_iter_new(block);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER || node == block)
            continue;
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) {
            // Their text is theirs: no link goes inside a link.
            cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            continue;
        }
        if (type != CMARK_NODE_TEXT)
            continue;
        const Bytes text(reinterpret_cast<const char *>(node->as.literal.data), size_t(node->as.literal.len));
        const std::vector<Found> found = findLinks(text, wwwMayStart(node), brackets);
        if (found.empty())
            continue;
        cmark_node *last = splitText(node, text, found);
        cmark_iter_reset(iter, last, CMARK_EVENT_EXIT);
    }
    cmark_iter_free(iter);
}

} // namespace quillory::autolinks
