// The component's audit trail: which events it records, when they are written, and who
// may read them.
#include <Wardwright/gkSecurity.h>

#include <Wardwright/accessreviewmodel.h>
#include <Wardwright/application.h>
#include <Wardwright/audittrailmodel.h>
#include <Wardwright/centralaudittrail.h>
#include <Wardwright/centralstore.h>
#include <Wardwright/dialogservice.h>
#include <Wardwright/gkSecurityLogDlg.h>
#include <Wardwright/localaudittrail.h>
#include <Wardwright/userstore.h>

#include <QApplication>

namespace Wardwright {

void TgkSecurity::RecordEvent(const QString &Kind, const QString &Target, const QString &Detail)
{
    FAuditPending.push_back(AuditRecord::make(FUserTemplateRegistryKeyName,
                                              FLoggedOn ? QString::fromStdString(FCurrentUser) : QString(), Kind,
                                              Target, Detail));
    if (FAuditInteractions == 0)
        FlushAuditEvents();
}

void TgkSecurity::RecordChange(const QString &Kind, const QString &Target, const QString &Detail)
{
    FAuditChanges.push_back(AuditRecord::make(FUserTemplateRegistryKeyName,
                                              FLoggedOn ? QString::fromStdString(FCurrentUser) : QString(), Kind,
                                              Target, Detail));
}

void TgkSecurity::FlushAuditEvents()
{
    if (FAuditPending.empty())
        return;
    // Events that describe no change need not wait for the disk: losing the last of them
    // to a power failure leaves the trail whole, one link shorter.
    try {
        if (FCentral && FReadOnlyCopy.isEmpty()) {
            CentralAuditTrail(*FCentral).append(FAuditPending);
        } else {
            UserStore store;
            if (!store.errorString().isEmpty())
                throw Exception(store.errorString().toStdString());
            store.setDurableCommits(false);
            LocalAuditTrail(store, FUserTemplateRegistryKeyName).append(FAuditPending);
        }
        FAuditPending.clear();
    } catch (const Exception &e) {
        // Kept for the next write; the interaction it belongs to has ended either way.
        qWarning("The audit trail cannot be written: %s", e.what());
    }
}

void TgkSecurity::RequireAuditReader() const
{
    const TPredefinedGroup group = CurrentUserPredefinedGroup();
    if (!FLoggedOn || (group != pgSupervisors && group != pgSupervisor))
        throw EgkSecurityException(
            QT_TRANSLATE_NOOP("Wardwright::Exception", "Only a supervisor may see the security log."));
}

void TgkSecurity::recordAuditEvent(const QString &kind, const QString &text)
{
    RecordEvent(AuditKind::ApplicationKindPrefix + kind, QString(), text);
}

std::unique_ptr<AuditTrail> TgkSecurity::OpenAuditTrail(bool OwnConnection) const
{
    if (FCentral && FReadOnlyCopy.isEmpty()) {
        if (!OwnConnection)
            return std::make_unique<CentralAuditTrail>(*FCentral);
        return std::make_unique<CentralAuditTrail>(std::make_unique<CentralStore>(
            CentralStore::effectiveConnection(FCentralStoreConnection), FUserTemplateRegistryKeyName));
    }
    return std::make_unique<LocalAuditTrail>(std::make_unique<UserStore>(), FUserTemplateRegistryKeyName);
}

std::vector<AuditRecord> TgkSecurity::queryAuditTrail(const AuditFilter &filter, qint64 offset, int limit) const
{
    RequireAuditReader();
    return OpenAuditTrail(false)->query(filter, AuditTrail::Column::Time, Qt::DescendingOrder, offset, limit);
}

AuditVerdict TgkSecurity::verifyAuditTrail() const
{
    RequireAuditReader();
    return OpenAuditTrail(false)->verify();
}

QAbstractItemModel *TgkSecurity::auditTrail(QObject *parent) const
{
    RequireAuditReader();
    return new AuditTrailModel(OpenAuditTrail(true), parent);
}

QAbstractItemModel *TgkSecurity::accessReview(QObject *parent) const
{
    RequireAuditReader();
    return new AccessReviewModel(*FUserTemplate, parent);
}

void TgkSecurity::ShowAuditTrail()
{
    // Called from a command or a button: a refusal or failure is shown, never thrown
    // through the event loop.
    try {
        RequireAuditReader();
        TdlgSecurityLog dialog(new AuditTrailModel(OpenAuditTrail(false)),
                               new AccessReviewModel(*FUserTemplate), QApplication::activeWindow());
        dialog.exec();
    } catch (const Exception &e) {
        DialogService::showMessage(Application::messageOf(e));
    }
}

void TgkSecurity::RecordRefusedCommand(std::int32_t SecurityId, const QString &Caption)
{
    const QDateTime time = now();
    QDateTime &last = FRefusedCommandsRecorded[{SecurityId, FCurrentUser}];
    // A key held down repeats the command: one record a minute is enough to show it.
    if (last.isValid() && last.secsTo(time) < 60)
        return;
    last = time;
    RecordEvent(AuditKind::CommandRefused, QString::number(SecurityId), Caption);
}

} // namespace Wardwright
