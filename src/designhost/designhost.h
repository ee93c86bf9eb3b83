#pragma once

#include <Wardwright/designer.h>
#include <Wardwright/formsurface.h>

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;

namespace Wardwright {

class Component;
class Form;
class PropertyInspector;

// The design host's main window: the palette of the registered component pages, the list
// of the form's components and the inspector of the selected ones. The form being designed
// shows as a window of its own, as it will look at run time, under a FormSurface that takes
// its input: controls are selected, moved and resized there, palette classes placed, and a
// double-click runs a component's editor. Nothing of the run-time start-up runs.
//
// Every change of the form (the surface's, the inspector's, an editor's on OK, the edit
// commands') is one step on the undo stack, kept as the form's text before and after; the
// title's `*` follows the stack's clean state. Cut, Copy and Paste carry components as
// form-file text on the clipboard. The grid size and the recent files are settings.
//
// The packages are loaded first (DesignPackage); what they registered fills the palette,
// after the platform's own pages.
class DesignHost : public QMainWindow, public Designer
{
    Q_OBJECT

public:
    explicit DesignHost(QWidget *parent = nullptr);
    ~DesignHost() override;

    // Opens a form file in the designing state, in place of the form shown; false (and the
    // reason shown) when it cannot be read, the open form staying.
    bool openFile(const QString &fileName);
    // An empty form of that class (a registered form class, or a stand-in for the
    // application's own), in place of the form shown; it has no file yet.
    bool newForm(const QString &className);
    // Writes the form back to its file (asks for one when it has none); false (and the
    // reason shown) when it cannot.
    bool save();
    // Writes the form to that file, which becomes the form's file.
    bool saveAs(const QString &fileName);
    // Asks whether to save unsaved changes; false when the user cancels.
    bool maySetFormAside();

    Form *form() const { return m_form.get(); }
    FormSurface *surface() const { return static_cast<FormSurface *>(m_surface.data()); }
    const QString &fileName() const { return m_fileName; }
    bool isModified() const;
    QUndoStack *undoStack() const { return m_undo; }

    // A new component of the class named after it and selected, nested in target or the
    // nearest component holding it that takes it (the form at the last); a control lands at
    // at (form coordinates) in its container. Null (and the reason shown) when refused.
    Component *createComponent(const QMetaObject *componentClass, Component *target = nullptr,
                               const QPoint &at = QPoint());
    // The palette class chosen for the next placement, null when none.
    const QMetaObject *chosenClass() const;
    // createComponent for the chosen class, after which no class is chosen.
    Component *placeComponent(const QMetaObject *componentClass, Component *target, const QPoint &at);

    void select(const QList<Component *> &components);
    QList<Component *> selection() const;
    // The component's context menu: its editor's verbs (empty without editor). Owned by
    // the caller.
    QMenu *componentMenu(Component &component, QWidget *parent = nullptr);
    // Runs the component editor's Edit (a double-click).
    void editComponent(Component &component);

    // Edit commands on the selection.
    void deleteSelection();
    void copySelection();
    void cutSelection();
    void paste();

    // A change of the form is done: selects what it leaves selected and puts it on the
    // undo stack as one step named text (nothing when the form's text did not change).
    void recordChange(const QString &text, const QList<Component *> &selection);
    // Reads the values the inspector shows again (while the mouse drags).
    void showValues();
    // The host's command bound to the keys (for the form's window), null when none is.
    QAction *commandFor(const QKeySequence &keys) const;

    int gridSize() const;
    void setGridSize(int size);
    QStringList recentFiles() const;

    PropertyInspector *inspector() const { return m_inspector; }
    QTreeWidget *componentList() const { return m_components; }
    QTabWidget *palette() const { return m_palette; }

    void Modified() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildPalette();
    // Shows form in place of the one designed; place: the host moves out of its way.
    void setForm(std::unique_ptr<Form> form, bool place);
    // Puts the form back into a state of the undo stack.
    void restore(const QByteArray &document, const QStringList &selection);
    QStringList selectionNames() const;
    void fillComponentList();
    // Selects the components' rows in the list, without telling the inspector.
    void markSelected(const QList<Component *> &components);
    void updateTitle();
    void updateCommands();
    // Moves the host beside the form, where neither covers the other.
    void placeBesideForm();
    void chooseFile();
    void chooseNewForm();
    bool chooseSaveFile();
    void chooseGridSize();
    void rememberRecent(const QString &fileName);
    void fillRecentMenu();

    QTabWidget *m_palette = nullptr;
    QActionGroup *m_paletteClasses = nullptr;
    QTreeWidget *m_components = nullptr;
    PropertyInspector *m_inspector = nullptr;
    QUndoStack *m_undo = nullptr;
    QMenu *m_recent = nullptr;
    QList<QAction *> m_formCommands; // those that need a form
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    std::unique_ptr<Form> m_form;
    // Held as the widget it is: the event filter compares it with widgets while the form,
    // and the surface with it, are being destroyed, when it is no FormSurface any more.
    QPointer<QWidget> m_surface;
    QString m_fileName;
    // The form's text and selection as the undo stack's current step left them.
    QByteArray m_document;
    QStringList m_documentSelection;
    bool m_filling = false;
    bool m_restoring = false;
    // The form has been shown and the host has yet to move out of its way.
    bool m_placeBesideForm = false;
};

} // namespace Wardwright
