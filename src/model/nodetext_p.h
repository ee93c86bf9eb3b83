#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <string>
#include <string_view>

namespace Wardwright {

// Node texts are written one per line, behind as many TABs as the node's level, and a NUL
// ends the whole text (template streams, SaveToStream). Every text that enters a node
// (Add, AddChild, SetText, a caption, the users' copies of captions) is therefore kept
// free of control characters (codes below 32, and 127: CR, LF and NUL would end the line
// or the text, the others show as nothing) and of blanks in front (read as levels), as the
// build of the security template from its clients always did. Texts read from a stream
// are kept as read.

// True when Text reads back unchanged.
WARDWRIGHT_MODEL_EXPORT bool IsReadableNodeText(std::string_view Text);
// Text with every control character replaced by a blank and the blanks in front removed.
WARDWRIGHT_MODEL_EXPORT std::string ReadableNodeText(std::string_view Text);

} // namespace Wardwright
