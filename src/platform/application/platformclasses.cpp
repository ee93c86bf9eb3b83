/*
 * Makes every platform control, dialog and form class creatable by name from a form file by adding
 * it to ClassRegistry. The anonymous-namespace constant calls registerPlatformClasses during
 * static initialization of the library. The registry's map is a function-local static, so it is
 * built on first use and is ready even at that early point. A later explicit call only reinserts
 * the same classes.
 */
#include <Wardwright/platformclasses_p.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/bitbutton.h>
#include <Wardwright/button.h>
#include <Wardwright/checkbox.h>
#include <Wardwright/checklistbox.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/form.h>
#include <Wardwright/image.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/label.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/memo.h>
#include <Wardwright/menuitem.h>
#include <Wardwright/opendialog.h>
#include <Wardwright/panel.h>
#include <Wardwright/radiogroup.h>
#include <Wardwright/speedbutton.h>
#include <Wardwright/statusbar.h>
#include <Wardwright/toolbar.h>
#include <Wardwright/toolbutton.h>

namespace Wardwright {

// The call order here does not matter: lookups go by name through a hash, not by position in this
// list.
void registerPlatformClasses()
{
    // Each class is keyed by its name without namespace, so an application class with the same
    // short name as any class here makes its own registerClass throw Exception.
    ClassRegistry::registerClass<Form>();
    ClassRegistry::registerClass<CheckListBox>();
    ClassRegistry::registerClass<CheckBox>();
    ClassRegistry::registerClass<Label>();
    ClassRegistry::registerClass<Image>();
    ClassRegistry::registerClass<Edit>();
    ClassRegistry::registerClass<ComboBox>();
    ClassRegistry::registerClass<Memo>();
    ClassRegistry::registerClass<Panel>();
    ClassRegistry::registerClass<RadioGroup>();
    ClassRegistry::registerClass<StatusBar>();
    ClassRegistry::registerClass<OpenDialog>();
    ClassRegistry::registerClass<Button>();
    ClassRegistry::registerClass<BitButton>();
    ClassRegistry::registerClass<SpeedButton>();
    ClassRegistry::registerClass<ToolBar>();
    ClassRegistry::registerClass<ToolButton>();
    ClassRegistry::registerClass<MainMenu>();
    ClassRegistry::registerClass<MenuItem>();
    ClassRegistry::registerClass<Action>();
    ClassRegistry::registerClass<ActionList>();
    ClassRegistry::registerClass<ImageList>();
}

namespace {

// The platform's classes are known from the moment the library is loaded, before any
// form file is read; the registry itself, lower in the platform, knows no control.
[[maybe_unused]] const bool platformClassesRegistered = (registerPlatformClasses(), true);

} // namespace

} // namespace Wardwright
