#pragma once

#include <Wardwright/component.h>
#include <Wardwright/exception.h>

#include <QStringView>

// The component of that name that a form file gave owner, as a T. The demo's forms come
// from its own resources, so a missing one is a broken build: it throws Exception.
template<typename T>
T *formPart(const Wardwright::Component &owner, QStringView name)
{
    T *found = owner.findComponent<T>(name);
    if (!found)
        throw Wardwright::Exception(owner.name().toStdString() + " holds no " + name.toString().toStdString());
    return found;
}
