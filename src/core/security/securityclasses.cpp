/*
 * Registers the security component, action list and action classes with the class registry by
 * their types.
 */
#include <Wardwright/securityclasses.h>

#include <Wardwright/classregistry.h>
#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurity.h>

namespace Wardwright {

void registerSecurityClasses()
{
    ClassRegistry::registerClass<TgkSecurity>();
    ClassRegistry::registerClass<TgkActionList>();
    ClassRegistry::registerClass<TgkAction>();
}

} // namespace Wardwright
