#pragma once

#include <Wardwright/wardwright_platform_export.h>

#include <Wardwright/control.h>

#include <QPlainTextEdit>
#include <QStringList>

namespace Wardwright {

// A box of several lines of plain text. Defaults: no lines, word wrap on.
class WARDWRIGHT_PLATFORM_EXPORT Memo : public QPlainTextEdit, public Control
{
    Q_OBJECT
    WARDWRIGHT_CONTROL_PROPERTIES
    Q_PROPERTY(QStringList lines READ lines WRITE setLines)
    Q_PROPERTY(bool wordWrap READ wordWrap WRITE setWordWrap)

public:
    explicit Memo(Component *owner = nullptr);
    ~Memo() override;

    // The text split at line ends; an empty memo has no lines.
    QStringList lines() const;
    void setLines(const QStringList &lines);
    // Replaces the text with that of the file, read as UTF-8. Throws Exception naming the
    // file and the reason when it cannot be read; the text then stays as it was.
    void loadFromFile(const QString &fileName);

    bool wordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void setWordWrap(bool on) { setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); }
};

} // namespace Wardwright
