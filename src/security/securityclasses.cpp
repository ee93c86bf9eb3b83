/*
 * Registers the security component and the action list and action classes with the class registry,
 * so that they can be created through it.
 */
#include "securityclasses.h"

#include "classregistry.h"
#include "gkActnLst.h"
#include "gkSecurity.h"

namespace Wardwright {

void registerSecurityClasses()
{
    ClassRegistry::registerClass<TgkSecurity>();
    ClassRegistry::registerClass<TgkActionList>();
    ClassRegistry::registerClass<TgkAction>();
}

} // namespace Wardwright
