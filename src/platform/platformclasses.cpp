#include "platformclasses.h"

#include "classregistry.h"
#include "combobox.h"
#include "edit.h"
#include "form.h"
#include "label.h"
#include "memo.h"
#include "opendialog.h"
#include "panel.h"
#include "statusbar.h"

namespace Wardwright {

void registerPlatformClasses()
{
    ClassRegistry::registerClass<Form>();
    ClassRegistry::registerClass<Label>();
    ClassRegistry::registerClass<Edit>();
    ClassRegistry::registerClass<ComboBox>();
    ClassRegistry::registerClass<Memo>();
    ClassRegistry::registerClass<Panel>();
    ClassRegistry::registerClass<StatusBar>();
    ClassRegistry::registerClass<OpenDialog>();
}

} // namespace Wardwright
