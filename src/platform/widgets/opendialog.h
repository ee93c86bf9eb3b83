#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/component.h>

#include <QObject>
#include <QString>
#include <QStringList>

namespace Wardwright {

// A non-visual component that lets the user choose an existing file to open, through the
// current dialog service. Owned by its owner (usually a form).
//
// filter lists pairs of description and patterns, all separated by bars, patterns of one
// pair by semicolons: "Text files (*.txt)|*.txt;*.text|All files (*.*)|*.*". Empty by
// default: every file.
class WARDWRIGHT_PLATFORM_EXPORT OpenDialog : public QObject, public Component
{
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(int tag READ tag WRITE setTag)

public:
    explicit OpenDialog(Component *owner = nullptr);
    ~OpenDialog() override;

    const QString &filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    // The file chosen last, or the one proposed before execute().
    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // The filter in Qt's form, one "Description (patterns)" entry per pair; a trailing
    // description without patterns is left out.
    QStringList nameFilters() const;

    // Shows the dialog; true when the user chose a file (fileName() holds it), false when
    // he cancelled (fileName() unchanged).
    bool execute();

private:
    QString m_filter;
    QString m_fileName;
};

} // namespace Wardwright
