#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QStatusBar>

namespace Wardwright {

// The bar at the bottom of a form. With simplePanel on it shows simpleText across its
// width. With autoHint on it shows in simpleText the long part of the hint of whatever
// the mouse is over in its window. Defaults: aligned to the bottom, simplePanel and
// autoHint off, empty text.
class WARDWRIGHT_PLATFORM_EXPORT StatusBar : public QStatusBar, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(bool simplePanel READ simplePanel WRITE setSimplePanel)
    Q_PROPERTY(QString simpleText READ simpleText WRITE setSimpleText)
    Q_PROPERTY(bool autoHint READ autoHint WRITE setAutoHint)

public:
    explicit StatusBar(Component *owner = nullptr);
    ~StatusBar() override;

    bool simplePanel() const { return m_simplePanel; }
    void setSimplePanel(bool on);
    const QString &simpleText() const { return m_simpleText; }
    void setSimpleText(const QString &text);
    bool autoHint() const { return m_autoHint; }
    void setAutoHint(bool on);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSimpleText();
    // Status tips of the window's widgets reach the window; the bar listens there.
    void watchWindow();

    QString m_simpleText;
    bool m_simplePanel = false;
    bool m_autoHint = false;
};

} // namespace Wardwright
