#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <QMetaObject>
#include <QPointer>

#include <functional>

class QObject;

namespace Wardwright {

class ImageList;

// The image list whose images a component shows (an action list, a tool bar, a main
// menu): not owned, cleared when the list is destroyed. The component hears of every
// change of the list's images, of the list's destruction and of the choice of another
// list, so that its icons follow.
class WARDWRIGHT_PLATFORM_EXPORT ImageListRef
{
public:
    // changed runs in context, which must outlive this reference.
    ImageListRef(QObject *context, std::function<void()> changed);
    ~ImageListRef();

    ImageListRef(const ImageListRef &) = delete;
    ImageListRef &operator=(const ImageListRef &) = delete;

    ImageList *get() const;
    // Holds images (null: none) and reports the change; holding the same list again
    // reports nothing.
    void set(ImageList *images);

private:
    void disconnectAll();

    QObject *m_context;
    std::function<void()> m_changed;
    QPointer<ImageList> m_images;
    QMetaObject::Connection m_imagesChanged;
    QMetaObject::Connection m_imagesDestroyed;
};

} // namespace Wardwright
