#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QByteArray>
#include <QString>

#include <memory>

namespace Wardwright {

class Form;

// Reads a form file (JSON) into a live form and writes a form back.
//
// A document holds one form:
//   { "class": "TMainForm", "name": "MainForm",
//     "properties": { "caption": "Demo", ... },
//     "events": { "onClose": "FormClose" },
//     "components": [ { "class": "Label", "name": "Label1", "properties": {...},
//                       "events": { "onClick": "Label1Click" },
//                       "binary": { "qnTree": "<base64>" },
//                       "components": [ ...nested in Label1's parent role... ] } ] }
//
// Properties are the published ones: the Q_PROPERTYs that the component's own classes
// declare (not Qt's base classes), writable and stored. Values: JSON numbers, strings and
// booleans; an enumeration by its key name, a set of flags as an array of key names; a
// string list as an array of strings; a key sequence as its portable text ("Ctrl+N"); a
// pointer to a QObject class as the name of another component of the form (or of the form
// itself), null for none. Events are MethodRef properties, each bound to the form's
// invokable method of that name. Binary properties are those a component declares in
// defineProperties, stored as base64.
//
// Read for the design host, a form of a class the registry does not know becomes a
// DesignedForm carrying that class name, and handlers are kept by name without looking
// for the methods (the application's code is not there).
//
// Reading creates every component through the class registry with the form as owner and
// nests it in the component it is listed under (setParentComponent). Each is in the
// Loading state from its creation on, in the Designing state too when read for the design
// host. Properties are set in the order their class declares them, then events, then
// binary properties, then the nested components. Once every component exists, the
// references are resolved; last, loaded() runs on every component in creation order and
// then on the form itself, so that the form sees its components started. (A form that
// reads its own file in its constructor gets the loaded() of the class under
// construction, as C++ dispatches virtual calls there.)
//
// Every error (bad JSON, unknown class, property, enumeration key or binary property, a
// value of the wrong type, an unknown reference or handler) throws Exception with a
// message naming the component and the property. A failed read leaves no component of
// its own behind.
//
// Writing stores the published properties whose value differs from a fresh instance of
// the class (ClassRegistry) plus those the class lists as always stored, in a class info
// entry Q_CLASSINFO("alwaysStored", "left,top,..."); events whose receiver is the form;
// every binary property; the components the form owns, nested by parentComponent(), in
// creation order. Reading what was written gives the same form.
class WARDWRIGHT_PLATFORM_EXPORT FormFile
{
public:
    enum class Mode { Running, Designing };

    // Creates a form of the class the document names (registered, derived from Form) and
    // reads the document into it. The caller owns the form.
    static std::unique_ptr<Form> read(const QByteArray &document, Mode mode = Mode::Running);
    // Reads the document into form, whose class name must be the one the document names.
    // The form takes the document's name, or when its owner holds another component of
    // that name the first free one of name_1, name_2 ...
    static void readInto(Form &form, const QByteArray &document, Mode mode = Mode::Running);
    // readInto from a file or Qt resource; throws Exception when it cannot be opened.
    static void readFileInto(Form &form, const QString &fileName, Mode mode = Mode::Running);

    // The document of form, indented JSON. Throws Exception for what a form file cannot
    // hold: a class not registered, a handler of another object, a reference to a
    // component of another form, a component nested in a widget that is no component.
    static QByteArray write(const Form &form);
};

} // namespace Wardwright
