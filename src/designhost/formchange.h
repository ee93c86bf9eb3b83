#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUndoCommand>

#include <functional>

namespace Wardwright {

// One change of the designed form on the host's undo stack, kept as the form's text
// before and after it with the names of the components selected then. Undo and redo put
// the form back into one of the two states through restore; the first redo does nothing,
// since the change has been made when the command is pushed.
class FormChange : public QUndoCommand
{
public:
    using Restore = std::function<void(const QByteArray &document, const QStringList &selection)>;

    struct State
    {
        QByteArray document;
        QStringList selection;
    };

    FormChange(const QString &text, State before, State after, Restore restore);

    void undo() override;
    void redo() override;

private:
    State m_before;
    State m_after;
    Restore m_restore;
    bool m_made = true;
};

} // namespace Wardwright
