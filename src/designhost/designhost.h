#pragma once

#include <Wardwright/designer.h>

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace Wardwright {

class Component;
class Form;
class PropertyInspector;

// The design host's main window: the palette of the registered component pages, the list
// of the form's components and the inspector of the selected ones. The form being designed
// shows as a window of its own, as it will look at run time, but it does not act: a click
// on one of its controls selects that control, a double-click runs its component editor,
// the context menu offers the editor's verbs. Nothing of the run-time start-up runs.
//
// The packages are loaded first (DesignPackage); what they registered fills the palette.
class DesignHost : public QMainWindow, public Designer
{
    Q_OBJECT

public:
    explicit DesignHost(QWidget *parent = nullptr);
    ~DesignHost() override;

    // Opens a form file in the designing state, in place of the form shown; false (and the
    // reason shown) when it cannot be read, the open form staying.
    bool openFile(const QString &fileName);
    // Writes the form back to its file; false (and the reason shown) when it cannot.
    bool save();
    // Asks whether to save unsaved changes; false when the user cancels.
    bool maySetFormAside();

    Form *form() const { return m_form.get(); }
    const QString &fileName() const { return m_fileName; }
    bool isModified() const { return m_modified; }

    // A new component of the class on the form, named after it, and selected.
    Component *createComponent(const QMetaObject *componentClass);
    void select(const QList<Component *> &components);
    QList<Component *> selection() const;
    // The component's context menu: its editor's verbs (empty without editor). Owned by
    // the caller.
    QMenu *componentMenu(Component &component, QWidget *parent = nullptr);
    // Runs the component editor's Edit (a double-click).
    void editComponent(Component &component);

    PropertyInspector *inspector() const { return m_inspector; }
    QTreeWidget *componentList() const { return m_components; }
    QTabWidget *palette() const { return m_palette; }

    void Modified() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPalette();
    void fillComponentList();
    // Selects the components' rows in the list, without telling the inspector.
    void markSelected(const QList<Component *> &components);
    void updateTitle();
    // Moves the host beside the form, where neither covers the other.
    void placeBesideForm();
    void chooseFile();
    // The component of the designed form that a widget of the form shows: the widget itself
    // or its nearest ancestor that is one, the form at the last.
    Component *componentAt(QWidget *widget) const;

    QTabWidget *m_palette = nullptr;
    QTreeWidget *m_components = nullptr;
    PropertyInspector *m_inspector = nullptr;
    QAction *m_save = nullptr;
    std::unique_ptr<Form> m_form;
    QString m_fileName;
    bool m_modified = false;
    bool m_filling = false;
    // The form has been shown and the host has yet to move out of its way.
    bool m_placeBesideForm = false;
};

} // namespace Wardwright
