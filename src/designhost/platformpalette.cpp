/*
 * Puts the platform's own component classes on the palette by handing RegisterComponents a page
 * name and the meta-objects of that page's classes. There are four calls, one per page, run in the
 * order Standard, Additional, Win32, Dialogs. The classes are named only by their static
 * meta-objects, so nothing is created here.
 */
#include <Wardwright/platformpalette.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/bitbutton.h>
#include <Wardwright/button.h>
#include <Wardwright/checkbox.h>
#include <Wardwright/checklistbox.h>
#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/image.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/label.h>
#include <Wardwright/mainmenu.h>
#include <Wardwright/memo.h>
#include <Wardwright/menuitem.h>
#include <Wardwright/opendialog.h>
#include <Wardwright/panel.h>
#include <Wardwright/radiogroup.h>
#include <Wardwright/registration.h>
#include <Wardwright/speedbutton.h>
#include <Wardwright/statusbar.h>
#include <Wardwright/toolbar.h>
#include <Wardwright/toolbutton.h>

namespace Wardwright {

// Each class goes on exactly one page. Moving a class to another page means moving its meta-object
// between these lists, and adding a class needs its header included above.
void registerPlatformPalette()
{
    // Menu items go into the menu (or item) clicked, actions into the action list clicked.
    RegisterComponents(u"Standard"_qs,
                       {&MainMenu::staticMetaObject, &MenuItem::staticMetaObject, &Label::staticMetaObject,
                        &Edit::staticMetaObject, &Memo::staticMetaObject, &Button::staticMetaObject,
                        &CheckBox::staticMetaObject, &RadioGroup::staticMetaObject, &ComboBox::staticMetaObject,
                        &Panel::staticMetaObject, &ActionList::staticMetaObject, &Action::staticMetaObject});
    RegisterComponents(u"Additional"_qs, {&BitButton::staticMetaObject, &SpeedButton::staticMetaObject,
                                          &Image::staticMetaObject, &CheckListBox::staticMetaObject});
    RegisterComponents(u"Win32"_qs, {&ToolBar::staticMetaObject, &ToolButton::staticMetaObject,
                                     &StatusBar::staticMetaObject, &ImageList::staticMetaObject});
    RegisterComponents(u"Dialogs"_qs, {&OpenDialog::staticMetaObject});
}

} // namespace Wardwright
