#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace Wardwright {

// What the design host does with form-file text beside reading and writing whole forms:
// the components of a form cut out as clipboard text, pasted into another form's text,
// and the free names new components take.
namespace FormDocument {

// The stem of the names of new components of the class: the class name without the T of
// the classic naming (TForm1 -> Form1, TgkSecurity -> gkSecurity; ToolBar stays).
QString nameStem(const QString &className);

// stem followed by the first number from 1 on that makes a name taken() refuses.
QString freeName(const QString &stem, const std::function<bool(const QString &)> &taken);

// The clipboard text of the named components of the form document, each with what is
// nested in it: a form document of the same class whose components are those named that
// are not nested in another one named, in the form's order.
QByteArray copy(const QByteArray &formDocument, const QStringList &names);

// True when the text is a form document that holds components.
bool holdsComponents(const QByteArray &text);

// The form document with the clipboard text's components added, nested in the component
// named container (the form itself when empty or not found). A pasted component whose
// name the form already uses takes the next free one of its stem (Button1 -> Button2),
// and the references among the pasted components follow; a reference to a component
// neither pasted nor on the form is dropped. Properties, handler names and binary data
// stay as copied. pasted receives the pasted top-level components' names.
QByteArray paste(const QByteArray &formDocument, const QByteArray &clipboard, const QString &container,
                 QStringList *pasted);

} // namespace FormDocument

} // namespace Wardwright
