#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QFrame>

namespace Wardwright {

// A container of controls, with a raised (the default), lowered or no bevel. The
// controls inside follow its size through their align and anchors.
class WARDWRIGHT_PLATFORM_EXPORT Panel : public QFrame, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(Bevel bevelOuter READ bevelOuter WRITE setBevelOuter)

public:
    enum class Bevel { None, Lowered, Raised };
    Q_ENUM(Bevel)

    explicit Panel(Component *owner = nullptr);
    ~Panel() override;

    Bevel bevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(Bevel bevel);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Bevel m_bevelOuter = Bevel::None;
};

} // namespace Wardwright
