#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <QAbstractItemModel>
#include <QIcon>

#include <functional>

namespace Wardwright {

class TgkSecurityTemplate;
class TTreeNode;

// An item model over a TgkSecurityTemplate, for showing either template in a tree view.
// It is lazy: an index points straight at its node and nothing is built per node, so a
// template of a million nodes costs nothing until rows are shown. One column: the node's
// text (UTF-8), shown as a menu shows a caption (without its '&' marks) and edited as it
// is stored, and the icon of its image index in the template's image list; while the
// template has an image list, a node without an image shows a blank of the images' size,
// so that every text of a level starts at the same place.
//
// While it shows a template the model holds the template's change handler: a change of
// structure resets the model (the template tells of it only afterwards), a change of a
// node repaints that node, and changes of expansion and selection, which are display
// state kept in the nodes, are passed on to the view through the two signals below.
// The template is not owned; it must outlive the model or be taken away first.
//
// Read only by default. An editable model lets its nodes be renamed (setData with the edit
// role, after nodeTextEdited) and dragged within the view that shows it; what a drop does
// is left to the view's owner (SecurityTemplateView::dropped).
class WARDWRIGHT_CORE_EXPORT SecurityTemplateModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit SecurityTemplateModel(QObject *parent = nullptr);
    ~SecurityTemplateModel() override;

    TgkSecurityTemplate *securityTemplate() const { return m_template; }
    // Shows Template (null: nothing), giving back the change handler of the one shown so far.
    void setSecurityTemplate(TgkSecurityTemplate *Template);

    // The index of a node of the template shown; invalid for null.
    QModelIndex indexOf(const TTreeNode *node) const;
    // The node an index of this model points at; null for an invalid index.
    static TTreeNode *nodeOf(const QModelIndex &index);

    // A text shown after the caption of a node, as the privileges editor marks locked
    // users; none by default. refreshCaptions() shows what it answers now.
    void setCaptionSuffix(std::function<QString(const TTreeNode *)> suffix) { m_captionSuffix = std::move(suffix); }
    void refreshCaptions();

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Edit role only, on an editable model: nodeTextEdited, then the node takes the text.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Drags carry no data of their own: the view's owner knows the node dragged.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;

Q_SIGNALS:
    // A node was expanded or collapsed in the template.
    void expansionChanged(const QModelIndex &index, bool expanded);
    // The template's selected node changed; invalid when none is selected.
    void selectionChanged(const QModelIndex &index);
    // A node is about to take an edited text; a receiver connected directly may change it.
    void nodeTextEdited(const QModelIndex &index, QString *text);

private:
    // A transparent icon of that size, made once for as long as the size stays.
    QIcon blankIcon(QSize size) const;

    std::function<QString(const TTreeNode *)> m_captionSuffix;

    TgkSecurityTemplate *m_template = nullptr;
    mutable QIcon m_blankIcon;
    bool m_editable = false;
};

} // namespace Wardwright
