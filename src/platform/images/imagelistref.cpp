/*
 * Tracks an image list through a QPointer, so it reads null once the list is destroyed, and
 * funnels changes of the list, its destruction and re-pointing into the one callback.
 */
#include <Wardwright/imagelistref.h>

#include <Wardwright/imagelist.h>

namespace Wardwright {

ImageListRef::ImageListRef(QObject *context, std::function<void()> changed)
    : m_context(context)
    , m_changed(std::move(changed))
{
}

ImageListRef::~ImageListRef()
{
    disconnectAll();
}

ImageList *ImageListRef::get() const
{
    return m_images.data();
}

void ImageListRef::set(ImageList *images)
{
    if (images == m_images)
        return;
    disconnectAll();
    m_images = images;
    if (images) {
        // Both connections run the callback in context, and they are kept so the next set or the
        // destructor can drop them.
        m_imagesChanged = QObject::connect(images, &ImageList::changed, m_context, m_changed);
        m_imagesDestroyed = QObject::connect(images, &QObject::destroyed, m_context, m_changed);
    }
    // This also runs when the reference is cleared to null.
    m_changed();
}

void ImageListRef::disconnectAll()
{
    QObject::disconnect(m_imagesChanged);
    QObject::disconnect(m_imagesDestroyed);
}

} // namespace Wardwright
