/*
 * Out-of-line virtual destructor of the abstract designer interface.
 */
#include <Wardwright/designer.h>

namespace Wardwright {

Designer::~Designer() = default;

} // namespace Wardwright
