// What guards the logon beyond the password: the lockout after failed logons, the rules a
// new password follows, and the change of password a user must make at his next logon.
//
// The state of each user name lives under the subkey "Logons" of the component's key, one
// string value per name ("<failures> <locked until> <must change> <earlier passwords>", the
// last a comma-separated list of base64 verifiers), so that the user template's stream
// stays as it is and every instance of the store shares one count.
#include <Wardwright/gkSecurity.h>
#include <Wardwright/storedusers_p.h>

#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/userstore.h>

#include <QLocale>

namespace Wardwright {

namespace {

// One clock for the whole process, shared by every caller of now(); while it is empty, now() uses
// the system's UTC time.
std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> current;
    return current;
}

QString logonsKey(const QString &componentKey)
{
    // A component key "K" gives the subkey "K\Logons", which holds one string value per user name.
    return componentKey + u"\\Logons"_qs;
}

// Example: 2 failures, no lock, a change required and earlier verifiers v1 then v2 give "2 0 1
// <base64 v1>,<base64 v2>". With no earlier passwords the text ends in a space, as in "0 0 0 ".
QByteArray encodeState(qint32 failures, qint64 lockedUntil, bool mustChange, const QList<QByteArray> &earlier)
{
    QList<QByteArray> encoded;
    for (const QByteArray &verifier : earlier)
        encoded.append(verifier.toBase64());
    return QByteArray::number(failures) + ' ' + QByteArray::number(lockedUntil) + ' ' + (mustChange ? '1' : '0') + ' '
           + encoded.join(',');
}

} // namespace

QDateTime TgkSecurity::now()
{
    // Locks are compared as milliseconds since the epoch, so the time zone of a clock that has
    // been set has no effect.
    return clock() ? clock()() : QDateTime::currentDateTimeUtc();
}

void TgkSecurity::setClock(std::function<QDateTime()> clock)
{
    Wardwright::clock() = std::move(clock);
}

StoredLogonState readLogonState(UserStore &store, const QString &key, const QString &userName)
{
    StoredLogonState state;
    // An absent Logons key means no state is stored yet, and the default state is returned.
    if (store.openKey(logonsKey(key)) == UserStore::Presence::Absent)
        return state;
    const std::optional<QByteArray> value = store.readString(userName);
    // The component's key is entered again before anything can throw, so that the caller's later
    // reads and writes go to that key.
    store.openKey(key);
    if (!value)
        return state;
    const QList<QByteArray> fields = value->split(' ');
    // The value needs exactly four space-separated fields. "0 0 0 " splits into "0", "0", "0" and
    // "", so it reads as a state with an empty history.
    bool read = fields.size() == 4 && (fields[2] == "0" || fields[2] == "1");
    if (read) {
        bool failuresRead = false;
        bool lockRead = false;
        state.failures = fields[0].toInt(&failuresRead);
        state.lockedUntil = fields[1].toLongLong(&lockRead);
        state.mustChange = fields[2] == "1";
        // Negative counts or times make the whole value unreadable. They are not clamped.
        read = failuresRead && lockRead && state.failures >= 0 && state.lockedUntil >= 0;
        // An empty last field means no earlier passwords. Splitting it would give one empty piece,
        // which would then fail the check that follows.
        for (const QByteArray &encoded : fields[3].isEmpty() ? QList<QByteArray>() : fields[3].split(',')) {
            const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
            // Each verifier must decode strictly and be non-empty. A single bad piece makes the
            // whole value unreadable.
            read = read && decoded && !decoded.decoded.isEmpty();
            state.earlierPasswords.append(decoded.decoded);
        }
    }
    // A damaged value throws instead of reading as the default state, which would otherwise clear
    // its lock and its failures.
    if (!read)
        throw Exception(QT_TRANSLATE_NOOP("Wardwright::Exception", "The logon state of \"%1\" cannot be read"),
                        {userName.toStdString()});
    return state;
}

void writeLogonState(UserStore &store, const QString &key, const QString &userName, const StoredLogonState &state)
{
    // The Logons subkey is created if needed and entered, and the component's key is entered again
    // at the end.
    store.createKey(logonsKey(key));
    // A state equal to the default removes the value, so an unlocked name with no flag and no
    // history leaves nothing stored.
    if (state == StoredLogonState())
        store.deleteValue(userName);
    else
        store.writeString(userName, encodeState(state.failures, state.lockedUntil, state.mustChange, state.earlierPasswords));
    store.createKey(key);
}

TgkSecurity::LogonState TgkSecurity::ReadLogonState(UserStore &Store, const QString &UserName) const
{
    return readLogonState(Store, FUserTemplateRegistryKeyName, UserName);
}

void TgkSecurity::WriteLogonState(UserStore &Store, const QString &UserName, const LogonState &State) const
{
    writeLogonState(Store, FUserTemplateRegistryKeyName, UserName, State);
}

void TgkSecurity::ChangeLogonState(const QString &UserName, const std::function<void(LogonState &)> &Change)
{
    // The read, the change and the write run in one transaction, so two instances counting
    // failures for the same name cannot lose one. An unchanged state writes nothing.
    InWriteTransaction([&](UserStore &store) {
        LogonState state = ReadLogonState(store, UserName);
        const LogonState before = state;
        Change(state);
        if (state != before)
            WriteLogonState(store, UserName, state);
        return TStoreWrite::WithoutTemplate;
    });
}

bool TgkSecurity::LocksNow(const LogonState &State) const
{
    // With FMaxFailedLogons at 0 the lockout is off, and even a stored future lockedUntil does not
    // lock.
    return FMaxFailedLogons > 0 && State.lockedUntil > now().toMSecsSinceEpoch();
}

std::optional<QDateTime> TgkSecurity::lockedUntil(const QString &UserName) const
{
    // With the lockout off, the store is not read at all.
    if (FMaxFailedLogons == 0)
        return std::nullopt;
    UserStore store;
    // The read transaction gives ReadLogonState a single snapshot, and commit ends it.
    UserStore::Transaction snapshot(store, UserStore::Transaction::Access::Read);
    const LogonState state = ReadLogonState(store, UserName);
    snapshot.commit();
    if (!LocksNow(state))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(state.lockedUntil, Qt::UTC);
}

QString TgkSecurity::LockRefusal(const QString &UserName) const
{
    const std::optional<QDateTime> until = lockedUntil(UserName);
    if (!until)
        return QString();
    return tr("This account is locked after too many failed logons. Try again after %1.")
        .arg(QLocale().toString(until->toLocalTime(), QLocale::ShortFormat));
}

void TgkSecurity::RecordFailedLogon(const QString &UserName, TLogonRefusal Reason)
{
    // The table is indexed by int(Reason), so its order must follow the enumerators of
    // TLogonRefusal.
    static const char *const reasons[] = {"unknown name", "wrong password", "refused by the application",
                                          "account locked", "invalid name"};
    RecordEvent(AuditKind::LogonFailed, UserName, QString::fromLatin1(reasons[int(Reason)]));
    // Locked and invalid-name refusals are audited but never counted.
    if (FMaxFailedLogons == 0 || Reason == TLogonRefusal::Locked || Reason == TLogonRefusal::InvalidName)
        return;
    ChangeLogonState(UserName, [&](LogonState &state) {
        // While locked nothing is checked, so nothing counts; a lock that has passed
        // starts a new count.
        if (LocksNow(state))
            return;
        state.lockedUntil = 0;
        // Example: with FMaxFailedLogons 3 and FLockoutMinutes 15, the first two failures only
        // count. The third reaches 3, so the count resets and lockedUntil becomes now plus 900
        // seconds, in milliseconds.
        if (++state.failures < FMaxFailedLogons)
            return;
        state.failures = 0;
        state.lockedUntil = now().addSecs(qint64(FLockoutMinutes) * 60).toMSecsSinceEpoch();
    });
}

void TgkSecurity::unlockUser(const QString &name)
{
    // Only the count and the lock are cleared. A required change and the password history stay.
    ChangeLogonState(name, [](LogonState &state) {
        state.failures = 0;
        state.lockedUntil = 0;
    });
}

bool TgkSecurity::mustChangePassword(const QString &name) const
{
    UserStore store;
    UserStore::Transaction snapshot(store, UserStore::Transaction::Access::Read);
    const bool mustChange = ReadLogonState(store, name).mustChange;
    snapshot.commit();
    return mustChange;
}

void TgkSecurity::setMustChangePassword(const QString &name, bool mustChange)
{
    RequireUser(name);
    ChangeLogonState(name, [&](LogonState &state) { state.mustChange = mustChange; });
}

QString TgkSecurity::PasswordRuleRefusal(const QString &UserName, const QString &Password) const
{
    // The verifier's own refusal is checked before the component's rules.
    if (const QString refusal = TgkPasswordVerifier::Refusal(Password); !refusal.isEmpty())
        return refusal;
    // QString::size counts UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as two.
    if (Password.size() < FMinPasswordLength)
        return tr("The password must have at least %n character(s).", nullptr, FMinPasswordLength);
    const auto holds = [&](auto kind) { return std::any_of(Password.cbegin(), Password.cend(), kind); };
    if (FPasswordRules.testFlag(gkSecurity::prNeedsLetter) && !holds([](QChar c) { return c.isLetter(); }))
        return tr("The password must hold a letter.");
    if (FPasswordRules.testFlag(gkSecurity::prNeedsDigit) && !holds([](QChar c) { return c.isDigit(); }))
        return tr("The password must hold a digit.");
    if (FPasswordRules.testFlag(gkSecurity::prNeedsOther) && !holds([](QChar c) { return !c.isLetterOrNumber(); }))
        return tr("The password must hold a character that is neither a letter nor a digit.");
    // The comparison ignores case, so "ADMIN" is refused as the password of the user "admin".
    if (FPasswordRules.testFlag(gkSecurity::prNotUserName) && !UserName.isEmpty()
        && Password.compare(UserName, Qt::CaseInsensitive) == 0)
        return tr("The password must not be the user name.");
    const TTreeNode *user = FUserTemplate->GetUserNodeByUserName(UserName.toStdString());
    if (FPasswordHistory > 0 && user) {
        const std::string typed = Password.toStdString();
        // The current verifier is checked first, then the earlier ones from newest to oldest,
        // FPasswordHistory in all. With a history of 3, the current verifier and two earlier ones
        // are checked.
        QList<QByteArray> last{QByteArray::fromStdString(FUserTemplate->GetPasswordFromUserTreeNode(user))};
        UserStore store;
        UserStore::Transaction snapshot(store, UserStore::Transaction::Access::Read);
        last += ReadLogonState(store, UserName).earlierPasswords;
        snapshot.commit();
        for (qsizetype i = 0; i < std::min<qsizetype>(last.size(), FPasswordHistory); ++i) {
            if (TgkPasswordVerifier::Check(last.at(i).toStdString(), typed))
                return tr("The password must not be one of the last %n password(s) of the user.", nullptr,
                          FPasswordHistory);
        }
    }
    return QString();
}

void TgkSecurity::KeepEarlierPassword(LogonState &State, const std::string &Verifier) const
{
    // The empty password has no verifier to keep; the current one is always checked.
    if (Verifier.empty())
        return;
    // Newest first, trimmed to FPasswordHistory - 1 because the current verifier makes up the
    // rest. With a history of 3, two earlier verifiers are kept.
    State.earlierPasswords.prepend(QByteArray::fromStdString(Verifier));
    State.earlierPasswords.resize(std::min<qsizetype>(State.earlierPasswords.size(), FPasswordHistory - 1));
}

void TgkSecurity::RememberReplacedPassword(const QString &UserName, const std::string &Verifier)
{
    // With a history of 0 or 1, the current verifier alone is checked, so there is nothing to
    // keep.
    if (FPasswordHistory < 2)
        return;
    ChangeLogonState(UserName, [&](LogonState &state) { KeepEarlierPassword(state, Verifier); });
}

} // namespace Wardwright
