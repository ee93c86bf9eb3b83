#pragma once

#include <Wardwright/wardwright_model_export.h>

#include <string>
#include <string_view>

namespace Wardwright {

// Item access on separator-delimited strings: "/" between category levels, TAB between
// the names of linked controls. Items are counted from 1.

// The Index-th item of S, with leading and trailing bytes of code 32 or below removed.
// Empty for Index 0 or below, for an Index beyond the last item and for an empty item.
WARDWRIGHT_MODEL_EXPORT std::string GetStringItem(std::string_view S, int Index, char Separator);

// S without its Index-th item. The first and the last item go with one adjacent
// separator; an inner item leaves one separator between its neighbours. The result is
// not trimmed. S comes back unchanged when it has no Index-th item.
WARDWRIGHT_MODEL_EXPORT std::string DeleteStringItem(std::string_view S, int Index, char Separator);

} // namespace Wardwright
