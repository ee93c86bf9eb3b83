/*
 * Registers the platform's component classes with ClassRegistry: one call to registerClass for
 * each of the eighteen types included here, from Form and the editing controls to menus, actions
 * and image lists.
 */
#include "platformclasses.h"

#include "action.h"
#include "actionlist.h"
#include "bitbutton.h"
#include "button.h"
#include "classregistry.h"
#include "combobox.h"
#include "edit.h"
#include "form.h"
#include "imagelist.h"
#include "label.h"
#include "mainmenu.h"
#include "memo.h"
#include "menuitem.h"
#include "opendialog.h"
#include "panel.h"
#include "speedbutton.h"
#include "statusbar.h"
#include "toolbar.h"
#include "toolbutton.h"

namespace Wardwright {

// Each line instantiates ClassRegistry::registerClass for one type, so a class left out here is
// never handed to the registry by this function.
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

} // namespace Wardwright
