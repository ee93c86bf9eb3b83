#pragma once

// Reading the entries of the designers' control list in tests.

#include <Wardwright/checklistbox.h>
#include <Wardwright/controllisteditor.h>

#include <QStringList>

// "text" or "text [x]" for a checked entry, top to bottom.
inline QStringList entriesOf(const Wardwright::ControlListEditor &form)
{
    QStringList entries;
    for (int i = 0; i < form.entryCount(); ++i)
        entries << form.clbActions->entryText(i) + (form.isEntryChecked(i) ? u" [x]"_qs : QString());
    return entries;
}

// The index of the entry of the control named control, or -1.
inline int entryOf(const Wardwright::ControlListEditor &form, const QString &control)
{
    for (int i = 0; i < form.entryCount(); ++i) {
        if (form.entryControl(i)->objectName() == control)
            return i;
    }
    return -1;
}
