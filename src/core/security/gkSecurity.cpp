#include <Wardwright/gkSecurity.h>

#include <Wardwright/centralstore.h>

#include <Wardwright/gkActnLst.h>
#include <Wardwright/gkSecurityDialogs_p.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/imagelist.h>
#include <Wardwright/instanceguard_p.h>

#include <QWidget>

#include <algorithm>

namespace Wardwright {

const QString TgkSecurity::DefaultRegistryKeyName =
    QStringLiteral("\\Software\\Norvane\\NorvaneShield\\CurrentVersion\\SecurityObject\\UserTemplate");

TgkSecurity::TgkSecurity(Component *owner)
    : Component(this, owner)
    , FOptions(TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions))
    , FUserTemplateRegistryKeyName(DefaultRegistryKeyName)
    , FUserTemplateFileName(QStringLiteral("UserTemplate"))
    , FImages(std::make_unique<ImageList>())
    , FUserTemplate(std::make_unique<TgkSecurityTemplate>())
    , FSecurityTemplate(std::make_unique<TgkSecurityTemplate>())
    , FDialogs(std::make_unique<TgkSecurityDialogs>())
{
    // The options are stored as they are: the security template shows no images until
    // Options is written or the start-up runs.
    FImages->setMasked(false);
    if (!OnlyInstance())
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "No more than one instance of Security Component allowed."));
}

TgkSecurity::~TgkSecurity()
{
    NotifyClientsForBeingDestroyed();
}

bool TgkSecurity::OnlyInstance()
{
    auto *window = owner() ? qobject_cast<QWidget *>(owner()->object()) : nullptr;
    if (!window)
        return true;
    FInstanceMapping = InstanceGuard::tryAcquire(InstanceGuard::windowName(window));
    return FInstanceMapping != nullptr;
}

void TgkSecurity::SetSplashEdits(const QStringList &Value)
{
    if (Value == FSplashEdits)
        return;
    FSplashEdits = Value;
}

QString TgkSecurity::GetCurrentUser() const
{
    return FLoggedOn ? QString::fromStdString(FCurrentUser) : QString();
}

void TgkSecurity::SetOptions(TgkSecurityOptionSet Value)
{
    FOptions = Value;
    FSecurityTemplate->SetImages(FOptions.testFlag(gkSecurity::soShowIcons) ? FImages.get() : nullptr);
}

void TgkSecurity::SetSecurityTemplate(std::unique_ptr<TgkSecurityTemplate> Value)
{
    if (!Value)
        return;
    FSecurityTemplate = std::move(Value);
    // A bound logon object refers to the template it hands to the logon dialog; the one
    // replaced is gone, so it takes the new one.
    if (FDialogs->IsBound())
        FDialogs->SetSecurityObject(this);
}

void TgkSecurity::AddClientObject(QObject *Client)
{
    if (auto *list = qobject_cast<TgkActionList *>(Client))
        FClients.push_back(list);
}

void TgkSecurity::RemoveClientObject(QObject *Client)
{
    auto it = std::find(FClients.rbegin(), FClients.rend(), Client);
    if (it != FClients.rend())
        FClients.erase(std::next(it).base());
}

void TgkSecurity::NotifyClientsForBeingDestroyed()
{
    // Each list's setter removes its own entry, the latest registration first. A list
    // registered twice, or through AddClientObject without naming this component, keeps
    // an entry that its setter does not remove; the walk passes over it by position, so
    // it always ends.
    for (std::size_t i = FClients.size(); i > 0; --i) {
        if (i <= FClients.size())
            FClients[i - 1]->SeTqnSecurityObject(nullptr);
    }
    FClients.clear();
}

void TgkSecurity::ForceClientsVisible()
{
    if (!FOptions.testFlag(gkSecurity::soForceClientsVisibleAfterLogon))
        return;
    for (auto list = FClients.rbegin(); list != FClients.rend(); ++list) {
        if ((*list)->Options() != gkActnLst::sorSetInvisibleOnFail)
            continue;
        const auto &actions = (*list)->actions();
        for (auto action = actions.rbegin(); action != actions.rend(); ++action) {
            if (auto *secured = qobject_cast<TgkAction *>(*action))
                secured->setVisible(true);
        }
    }
}

void TgkSecurity::applyRights()
{
    // By index: applying rights runs no code of the application that could change the
    // clients, but a list may be registered twice.
    for (std::size_t i = 0; i < FClients.size(); ++i)
        FClients[i]->applyRights();
    const TAnnouncedUser now{FLoggedOn, FLoggedOn ? FCurrentUser : std::string(), CurrentUserPredefinedGroup()};
    if (now != FAnnouncedUser) {
        FAnnouncedUser = now;
        Q_EMIT currentUserChanged();
    }
}

TPredefinedGroup TgkSecurity::CurrentUserPredefinedGroup() const
{
    if (!FLoggedOn)
        return pgNone;
    const TTreeNode *user = FUserTemplate->GetUserNodeByUserName(FCurrentUser);
    return user ? FUserTemplate->GetNodeTypePredefinedGroup(user) : pgNone;
}

bool TgkSecurity::CheckId(std::int32_t Id) const
{
    if (!FLoggedOn)
        return false;
    if (FCheckedUserChange != FUserTemplate->Generation() || FCheckedUserName != FCurrentUser) {
        FCheckedUserNode = FUserTemplate->GetUserNodeByUserName(FCurrentUser);
        FCheckedUserName = FCurrentUser;
        FCheckedUserChange = FUserTemplate->Generation();
        FCheckedRights.clear();
    }
    constexpr std::int32_t KeptBelow = 1 << 16;
    if (Id < 0 || Id >= KeptBelow)
        return FUserTemplate->CheckIdForUserNode(FCheckedUserNode, Id);
    if (static_cast<std::size_t>(Id) >= FCheckedRights.size())
        FCheckedRights.resize(static_cast<std::size_t>(Id) + 1, TCheckedRight::Unknown);
    TCheckedRight &right = FCheckedRights[static_cast<std::size_t>(Id)];
    if (right == TCheckedRight::Unknown)
        right = FUserTemplate->CheckIdForUserNode(FCheckedUserNode, Id) ? TCheckedRight::Granted : TCheckedRight::Denied;
    return right == TCheckedRight::Granted;
}

} // namespace Wardwright
