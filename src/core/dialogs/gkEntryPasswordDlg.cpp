#include <Wardwright/gkEntryPasswordDlg.h>

#include <Wardwright/action.h>
#include <Wardwright/actionlist.h>
#include <Wardwright/application.h>
#include <Wardwright/button.h>
#include <Wardwright/combobox.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/edit.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/label.h>
#include <Wardwright/panel.h>

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace Wardwright {

namespace {

constexpr int DesignedClientHeight = 106;
constexpr std::string_view GrantedMark = " (Yes)";
constexpr std::string_view RevokedMark = " (No)";

// Lines "name=value" follow the usual name/value convention: a line without "=" has an
// empty name, and a value is looked up by name, ignoring letter case, first line first.
QString nameOf(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QString() : line.left(equals);
}

QString valueOf(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && QStringView(line).left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1);
    }
    return QString();
}

QString splashBoxName(qsizetype index)
{
    return u"edtSplash"_qs + QString::number(index);
}

template<typename T>
T *place(T *control, const QString &name, QWidget *parent, const QRect &bounds)
{
    control->setName(name);
    control->setParentComponent(parent);
    control->setBounds(bounds);
    return control;
}

// Node and subtree in pre-order, without recursion (a stored template may be deep).
template<typename Node>
std::vector<Node *> preOrder(Node *node)
{
    std::vector<Node *> nodes;
    std::vector<Node *> pending{node};
    while (!pending.empty()) {
        Node *next = pending.back();
        pending.pop_back();
        nodes.push_back(next);
        for (int i = next->Count() - 1; i >= 0; --i)
            pending.push_back(next->Item(i));
    }
    return nodes;
}

// The rules by which CopyUserTemplate copies a user's nodes, and the copying itself.
class UserCopier
{
public:
    UserCopier(const TgkSecurityTemplate &source, TgkSecurityTemplate &dest, const std::string &editingUser,
               TPredefinedGroup group, bool showCheckedOKOnly)
        : m_source(source)
        , m_dest(dest)
        , m_editor(source.GetUserNodeByUserName(editingUser))
        , m_group(group)
        , m_showCheckedOKOnly(showCheckedOKOnly)
    {
    }

    // Appends a copy of user (a node of the source) as the last root of the destination,
    // taking only the children that copies() lets through, at every depth.
    void copyBranch(const TTreeNode *user)
    {
        std::vector<std::pair<TTreeNode *, const TTreeNode *>> pending{{copyNode(nullptr, user), user}};
        while (!pending.empty()) {
            const auto [copy, original] = pending.back();
            pending.pop_back();
            for (int i = 0; i < original->Count(); ++i) {
                const TTreeNode *child = original->Item(i);
                if (copies(child))
                    pending.emplace_back(copyNode(copy, child), child);
            }
        }
    }

    // Brings the existing user dest (a node of the destination) up to source: his password
    // node takes the source's password, and the checkable leaves of a user below the
    // supervisors take grant and text from the source's first leaf of the same ID.
    void update(TTreeNode *dest, const TTreeNode *source)
    {
        const TTreeNode *sourcePassword = source->getFirstChild();
        const std::string_view password = sourcePassword ? sourcePassword->Record().Caption.View() : std::string_view();
        std::unordered_map<std::int32_t, const TTreeNode *> leaves;
        for (const TTreeNode *node : preOrder(source)) {
            if (node != source && !node->HasChildren())
                leaves.emplace(node->Record().SecurityId, node); // the first in depth-first order wins
        }
        std::string userName;
        std::string passwordText;
        for (TTreeNode *node : preOrder(dest)) {
            const TNodeType type = m_dest.GetNodeType(node, userName, passwordText);
            if (type == ntPassword) {
                node->SetCaptionBytes(password);
            } else if (type == ntUserLeave || type == ntPowerUserLeave) {
                const auto found = leaves.find(node->Record().SecurityId);
                if (found == leaves.end())
                    continue;
                const TSecurityNodeData &from = found->second->Record();
                TSecurityNodeData record = node->Record();
                record.Granted = from.Granted;
                node->SetData(record);
                node->SetText(std::string(from.Caption.View()) + std::string(from.Granted ? GrantedMark : RevokedMark));
            }
        }
    }

private:
    TTreeNode *copyNode(TTreeNode *parent, const TTreeNode *original)
    {
        TTreeNode *copy = m_dest.AddChild(parent, original->Text());
        if (const TSecurityNodeData *record = original->Data()) {
            copy->SetData(*record);
            copy->SetImageIndex(original->ImageIndex());
            copy->SetSelectedIndex(original->SelectedIndex());
        }
        return copy;
    }

    bool editorHolds(std::int32_t id) const { return m_source.CheckIdForUserNode(m_editor, id); }

    // The first matching rule decides whether a child is copied.
    bool copies(const TTreeNode *child) const
    {
        if (child->Level() == 1)
            return true; // password and Rights nodes
        const TSecurityNodeData &record = child->Record();
        if (record.SecurityId == 0)
            return true; // categories
        if (record.SecurityId > 0 && !m_showCheckedOKOnly)
            return true;
        if (record.SecurityId > 0 && record.Granted && editorHolds(record.SecurityId))
            return true;
        if (m_source.GetNodeTypePredefinedGroup(child) >= m_group)
            return false;
        return editorHolds(record.SecurityId);
    }

    const TgkSecurityTemplate &m_source;
    TgkSecurityTemplate &m_dest;
    const TTreeNode *m_editor;
    TPredefinedGroup m_group;
    bool m_showCheckedOKOnly;
};

// Deletes the categories left without children, and the categories above them that this
// empties in turn. Walking the nodes from the last position backwards meets every node
// after all of its descendants, so one pass reaches what repeated passes would.
void removeEmptyCategories(TgkSecurityTemplate &tree)
{
    std::vector<TTreeNode *> nodes;
    nodes.reserve(size_t(tree.Count()));
    for (int i = 0; i < tree.Count(); ++i)
        nodes.push_back(tree.Item(i));
    std::string userName;
    std::string password;
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        if (!(*node)->HasChildren() && tree.GetNodeType(*node, userName, password) == ntIntermediate)
            tree.DeleteNode(*node);
    }
}

} // namespace

TdlgPassword::TdlgPassword(Component *owner)
    : Form(owner)
{
    setName(u"dlgPassword"_qs);
    setCaption(tr("Password Dialog"));
    setBorderStyle(BorderStyle::Dialog);
    setPosition(Position::ScreenCenter);
    setClientWidth(336);
    setClientHeight(DesignedClientHeight);

    ActionList1 = new ActionList(this);
    ActionList1->setName(u"ActionList1"_qs);
    actOK = new Action(this);
    actOK->setName(u"actOK"_qs);
    actOK->setActionList(ActionList1);
    actOK->setCaption(tr("OK"));
    actOK->setOnExecute(MethodRef(this, "actOKExecute"));
    actOK->setOnUpdate(MethodRef(this, "actOKUpdate"));
    actSecurity = new Action(this);
    actSecurity->setName(u"actSecurity"_qs);
    actSecurity->setActionList(ActionList1);
    actSecurity->setCaption(tr("Security"));
    actSecurity->setOnExecute(MethodRef(this, "actSecurityExecute"));
    actSecurity->setOnUpdate(MethodRef(this, "actOKUpdate"));

    // Labels start 4 pixels below the top of their box, with their text at the top so that
    // it stands level with the box's text and descenders keep room below; they end 6
    // pixels before the box. The splash rows copy this, one row every 32 pixels.
    const auto rightLabel = Qt::AlignRight | Qt::AlignTop;
    lblUserName = place(new Label(this), u"lblUserName"_qs, this, QRect(8, 15, 82, 17));
    lblUserName->setText(tr("User name:"));
    lblUserName->setAlignment(rightLabel);
    edtUserName = place(new ComboBox(this), u"edtUserName"_qs, this, QRect(96, 11, 145, 21));
    Label1 = place(new Label(this), u"Label1"_qs, this, QRect(8, 47, 82, 17));
    Label1->setText(tr("Password:"));
    Label1->setAlignment(rightLabel);
    edtPassword = place(new Edit(this), u"edtPassword"_qs, this, QRect(96, 43, 145, 21));
    edtPassword->setPasswordChar(u"*"_qs);
    Label1->setFocusControl(edtPassword);
    pnlSplashEdit = place(new Panel(this), u"pnlSplashEdit"_qs, this, QRect(0, 64, 248, 42));
    pnlSplashEdit->setBevelOuter(Panel::Bevel::None);
    pnlSplashEdit->setAnchors(Placement::Anchors(Placement::Left) | Placement::Top | Placement::Right | Placement::Bottom);

    btnOK = place(new Button(this), u"btnOK"_qs, this, QRect(253, 9, 75, 25));
    btnOK->setAction(actOK);
    btnOK->setDefault(true);
    btnOK->setModalResult(ModalResult::Ok);
    btnCancel = place(new Button(this), u"btnCancel"_qs, this, QRect(253, 41, 75, 25));
    btnCancel->setText(tr("Cancel"));
    btnCancel->setCancel(true);
    btnCancel->setModalResult(ModalResult::Cancel);
    btnCancel->setOnClick(MethodRef(this, "btnCancelClick"));
    btnSecurity = place(new Button(this), u"btnSecurity"_qs, this, QRect(253, 73, 75, 25));
    btnSecurity->setAction(actSecurity);
    btnSecurity->setAnchors(Placement::Anchors(Placement::Right) | Placement::Bottom);

    setActiveControl(edtUserName);
    ChainTabOrder();
    // OK and Security follow the user name at once, not only at the next idle time, so a
    // click right after typing meets the buttons in the state the name asks for.
    connect(edtUserName, &QComboBox::editTextChanged, this, [this] {
        actOK->update();
        actSecurity->update();
    });
    actOK->update();
    actSecurity->update();
}

TdlgPassword::~TdlgPassword() = default;

void TdlgPassword::ChainTabOrder()
{
    std::vector<QWidget *> chain{edtUserName, edtPassword};
    for (qsizetype i = 0; i < FSplashValues.size(); ++i) {
        if (Component *box = findComponent(splashBoxName(i)))
            chain.push_back(static_cast<Edit *>(box->object()));
    }
    chain.insert(chain.end(), {btnOK, btnCancel, btnSecurity});
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TdlgPassword::CreateSplashEdits(const QStringList &SplashEdits)
{
    FSplashValues = SplashEdits;
    const int rowTop = edtUserName->top();
    const int rowHeight = edtUserName->height();
    // The rule gives the height of the framed window, 130 for the form's client area of
    // 106 when there are no lines. The frame is the window system's and unknown before
    // the window is shown, so the client area grows by what the rule adds to those 130.
    // nearbyint rounds halves to even, as the rule asks.
    const auto framedHeight = [&](qsizetype lines) {
        return int(std::nearbyint(std::max(double(lines) + 3, 4.05) * (rowTop + rowHeight)));
    };
    setClientHeight(DesignedClientHeight + framedHeight(FSplashValues.size()) - framedHeight(0));
    for (qsizetype i = 0; i < FSplashValues.size(); ++i) {
        const QString name = nameOf(FSplashValues.at(i));
        const QRect box(edtUserName->left(), rowTop + int(i) * (rowHeight + rowTop), edtUserName->width(), rowHeight);
        place(new Edit(this), splashBoxName(i), pnlSplashEdit, box)->setText(valueOf(FSplashValues, name));
        auto *label = place(new Label(this), QString(), pnlSplashEdit,
                            QRect(lblUserName->left(), box.top() + 4, lblUserName->width(), lblUserName->height()));
        label->setAlignment(lblUserName->alignment());
        label->setText(name);
    }
    ChainTabOrder();
}

bool TdlgPassword::CheckUserPassword()
{
    const QString name = edtUserName->text();
    const QString password = edtPassword->text();
    // A name or password that no user can have is refused before any check, and no
    // OnPassword handler can adopt it.
    const std::string userName = name.toStdString();
    const bool validName = TgkSecurityTemplate::IsValidUserName(userName);
    QString refusal = validName ? TgkPasswordVerifier::Refusal(password)
                                : Application::messageOf(Exception(TgkSecurityTemplate::InvalidUserName));
    // A locked name is refused before its password is looked at, so that a locked account
    // tells nothing about the password.
    if (refusal.isEmpty() && FSecurity) {
        try {
            refusal = FSecurity->LockRefusal(name);
            if (!refusal.isEmpty())
                FSecurity->RecordFailedLogon(name, TgkSecurity::TLogonRefusal::Locked);
        } catch (const Exception &e) {
            refusal = Application::messageOf(e);
        }
    } else if (!validName && FSecurity) {
        FSecurity->RecordFailedLogon(name, TgkSecurity::TLogonRefusal::InvalidName);
    }
    if (!refusal.isEmpty()) {
        if (isVisible())
            DialogService::showMessage(refusal);
        return false;
    }
    const std::string typed = password.toStdString();
    TTreeNode *user = FUserTemplate->GetUserNodeByUserName(userName);
    const std::string stored = FUserTemplate->GetPasswordFromUserTreeNode(user);
    // An unknown name costs the check a known one costs, so the time taken tells no names.
    const bool verified = TgkPasswordVerifier::Check(user ? stored : TgkPasswordVerifier::Dummy(), typed) && user;
    bool accept = verified;
    bool setPasswordInUserTemplate = false;
    if (FOnPassword.isAssigned())
        FOnPassword.invoke(static_cast<QObject *>(this), &accept, &setPasswordInUserTemplate, name, password,
                           &FSplashValues);
    if (!accept) {
        // The failure that locks the name says so at once.
        QString message = tr("Wrong user name or password.");
        if (FSecurity) {
            try {
                FSecurity->RecordFailedLogon(name, !user     ? TgkSecurity::TLogonRefusal::UnknownName
                                                   : verified ? TgkSecurity::TLogonRefusal::RefusedByHandler
                                                              : TgkSecurity::TLogonRefusal::WrongPassword);
                if (const QString locked = FSecurity->LockRefusal(name); !locked.isEmpty())
                    message = locked;
            } catch (const Exception &e) {
                message = Application::messageOf(e);
            }
        }
        if (isVisible() && !FOnPassword.isAssigned()) {
            DialogService::showMessage(message);
            edtUserName->setFocus();
        }
    }
    // A name without a user node has no password node to store into; the logon refuses it.
    if (accept && user) {
        if (setPasswordInUserTemplate || (verified && TgkPasswordVerifier::NeedsRehash(stored)))
            user->Item(0)->SetCaptionBytes(TgkPasswordVerifier::Make(typed));
    }
    return accept;
}

void TdlgPassword::actOKUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<Action *>(Sender))
        action->setEnabled(!edtUserName->text().isEmpty());
}

void TdlgPassword::actOKExecute(QObject *)
{
    for (qsizetype i = 0; i < FSplashValues.size(); ++i) {
        const auto *box = static_cast<Edit *>(findComponent(splashBoxName(i))->object());
        FSplashValues[i] = nameOf(FSplashValues.at(i)) + u'=' + box->text();
    }
    if (!CheckUserPassword())
        setModalResult(ModalResult::None);
}

void TdlgPassword::btnCancelClick(QObject *)
{
    if (!FLoggedOn)
        return;
    const ModalResult answer = DialogService::ask(
        tr("Are you sure you want to log-out? If so, all securized items will become unaccessible."),
        DialogService::Kind::Warning, DialogService::Button::Yes | DialogService::Button::No);
    if (answer != ModalResult::Yes)
        setModalResult(ModalResult::None);
}

void TdlgPassword::CopyUserTemplate(const TgkSecurityTemplate &Source, TgkSecurityTemplate &Dest,
                                    const QString &UserName, bool ShowCheckedOKOnly)
{
    if (FRemovedUsers) {
        for (auto name = FRemovedUsers->crbegin(); name != FRemovedUsers->crend(); ++name)
            Dest.DeleteNode(Dest.GetUserNodeByUserName(name->toStdString()));
    }
    const std::string editingUser = UserName.toStdString();
    UserCopier copier(Source, Dest, editingUser, FUserPredefinedGroup, ShowCheckedOKOnly);
    // The users of lower groups, and the editing user himself.
    const int count = Source.Count();
    for (int i = 0; i < count; ++i) {
        const TTreeNode *user = Source.Item(i);
        if (user->Level() != 0)
            continue;
        if (Source.GetNodeTypePredefinedGroup(user) >= FUserPredefinedGroup && user->Text() != editingUser)
            continue;
        if (TTreeNode *existing = Dest.GetUserNodeByUserName(user->Text()))
            copier.update(existing, user);
        else
            copier.copyBranch(user);
    }
    if (ShowCheckedOKOnly)
        removeEmptyCategories(Dest);
}

} // namespace Wardwright
