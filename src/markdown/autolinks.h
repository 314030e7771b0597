// SPDX-License-Identifier: MIT
#pragma once

struct cmark_node;
struct cmark_syntax_extension;

namespace quillory::autolinks {

// GitHub's extended autolinks: bare web addresses ("http://", "https://", "ftp://"
// and "www.") and e-mail addresses become links, as cmark-gfm's "autolink"
// extension makes them.
//
// That extension stops the inline parser at every "w" of a text to look for
// "www.", which splits the text into many small nodes to be joined again, and then
// walks the whole tree twice more for e-mail addresses: a third of the parse of a
// long document. Here only the ':' of a scheme stops the parser (so an address
// with a scheme is taken before emphasis or code could cut it, as the extension
// does), and "www." and e-mail addresses are found in the finished text of each
// block, while the block is read anyway.

// The extension that links addresses with a scheme. One for the program's life;
// safe to attach to parsers on any thread.
cmark_syntax_extension *schemeExtension();

// Links the "www." and e-mail addresses in the text of `block`, a block that holds
// inline content (paragraph, heading, table cell): their text nodes are split
// around new link nodes. Text inside links is left alone, and so is a "www." that
// follows an opening bracket still open (the extension would not look there).
void linkBareAddresses(cmark_node *block);

} // namespace quillory::autolinks
