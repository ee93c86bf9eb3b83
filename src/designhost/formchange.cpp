/*
 * Undo step that swaps the form between two stored text states through the restore callback.
 */
#include <Wardwright/formchange.h>

#include <utility>

namespace Wardwright {

FormChange::FormChange(const QString &text, State before, State after, Restore restore)
    : QUndoCommand(text)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_restore(std::move(restore))
{
}

void FormChange::undo()
{
    m_restore(m_before.document, m_before.selection);
}

void FormChange::redo()
{
    // QUndoStack::push calls redo at once, when the change is already made, so only later redos
    // restore.
    if (std::exchange(m_made, false))
        return;
    m_restore(m_after.document, m_after.selection);
}

} // namespace Wardwright
