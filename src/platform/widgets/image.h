#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QImage>
#include <QLabel>

namespace Wardwright {

// A picture on a form, drawn at its own size in the top-left corner, or centred, or
// stretched over the control. Form files store the picture as the binary property
// "picture", one BMP file (empty: no picture). Defaults: no picture, not centred, not
// stretched.
class WARDWRIGHT_PLATFORM_EXPORT Image : public QLabel, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QImage picture READ picture WRITE setPicture STORED false)
    Q_PROPERTY(bool center READ center WRITE setCenter)
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch)

public:
    explicit Image(Component *owner = nullptr);
    ~Image() override;

    const QImage &picture() const { return m_picture; }
    void setPicture(const QImage &picture);
    bool center() const { return m_center; }
    void setCenter(bool on);
    bool stretch() const { return m_stretch; }
    void setStretch(bool on);

    void defineProperties(Filer &filer) override;

private:
    void refresh();

    QImage m_picture;
    bool m_center = false;
    bool m_stretch = false;
};

} // namespace Wardwright
