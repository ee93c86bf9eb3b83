#pragma once

#include <Wardwright/wardwright_core_export.h>

#include <Wardwright/audittrail.h>
#include <Wardwright/component.h>
#include <Wardwright/exception.h>
#include <Wardwright/gkSecurityNodeData.h>
#include <Wardwright/methodref.h>

#include <QAbstractItemModel>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wardwright {

class CentralStore;
class CentralStoreError;
class ImageList;
class InstanceGuard;
class SecurityTemplateReader;
struct StoredLogonState; // storedusers_p.h
class TgkActionList;
class TgkSecurityDialogs;
class TgkSecurityTemplate;
class TTreeNode;
class UserStore;

// The component options and errors of the security component. The action options of
// secured action lists carry the same enumeration name in their own unit (gkActnLst).
namespace gkSecurity {
Q_NAMESPACE_EXPORT(WARDWRIGHT_CORE_EXPORT)

// Bit n stands for the option of ordinal n; form files name the options.
enum TgkSecurityOptions : quint16 {
    soForceBuildSecurityFromClients = 1 << 0, // the start-up rebuilds the security template
    soForceIDFromClients = 1 << 1,            // a build keeps the actions' IDs
    soForceClientsVisibleAfterLogon = 1 << 2, // hidden actions show again after each logon
    soAutoSaveUsers = 1 << 3,                 // no effect: users are always written back
    soShowCheckedOKOnly = 1 << 4,             // editors show only the rights the editor holds
    soAutoLogon = 1 << 5,                     // the start-up logs the most recent user on
    soReleaseOwnerOnLogonFail = 1 << 6,       // a failed start-up logon ends the application
    soCreateSupervisorIfMissing = 1 << 7,     // an empty user template gets "Supervisor"
    soShowIcons = 1 << 8,                     // the security template shows the icons
    soStorePassword = 1 << 9,                 // the last user's credential is remembered
    soSilentLogonTry = 1 << 10,               // the start-up logon first tries that credential
    soSaveUsersInFile = 1 << 11,              // users go to UserTemplateFileName
    soAdoptNewItems = 1 << 12,                // the start-up gives users the items they lack
    soLogonFromLastCopy = 1 << 13,            // without the central store's server at start,
                                              // users log on read-only from the last copy read
};
Q_DECLARE_FLAGS(TgkSecurityOptionSet, TgkSecurityOptions)
Q_FLAG_NS(TgkSecurityOptionSet)
// Beside the enumeration, so that argument-dependent lookup finds them: soA | soB is a set.
Q_DECLARE_OPERATORS_FOR_FLAGS(TgkSecurityOptionSet)

// soAutoSaveUsers, soShowCheckedOKOnly, soAutoLogon, soReleaseOwnerOnLogonFail,
// soCreateSupervisorIfMissing, soShowIcons and soSaveUsersInFile: 0x09F8.
inline constexpr quint16 DefaultOptions = 0x09F8;

// What a new password must hold beyond MinPasswordLength characters; none by default.
enum TgkPasswordRule : quint8 {
    prNeedsLetter = 1 << 0, // a letter
    prNeedsDigit = 1 << 1,  // a digit
    prNeedsOther = 1 << 2,  // a character that is neither letter nor digit
    prNotUserName = 1 << 3, // not the user name, in any letter case
};
Q_DECLARE_FLAGS(TgkPasswordRules, TgkPasswordRule)
Q_FLAG_NS(TgkPasswordRules)
Q_DECLARE_OPERATORS_FOR_FLAGS(TgkPasswordRules)

// Declared for applications; no operation of the component sets another value than seNone.
enum TgkSecurityError : quint8 {
    seNone,
    seUserTemplateMissing,
    seSecurityTemplateMissing,
    seSecurityTemplateCannotBuildFromClients,
    seUsrAccessInitEntryMissing,
    seUsrAccessUserEntryMissing,
    seUsrAccessRightEntryMissing,
    eUsrAccessLoginNameEntryMissing,
    seUsrAccessLoginNameEntryMissing,
    seUsrAccessInitFailed,
};
Q_ENUM_NS(TgkSecurityError)

// Puts TgkSecurity on the "Security" palette page of a design host.
WARDWRIGHT_CORE_EXPORT void Register();

} // namespace gkSecurity

using gkSecurity::TgkPasswordRules;
using gkSecurity::TgkSecurityError;
using gkSecurity::TgkSecurityOptionSet;

// Declared for applications; the component itself raises the plain Exception.
class WARDWRIGHT_CORE_EXPORT EgkSecurityException : public Exception
{
public:
    using Exception::Exception;
};

// The security component: placed on an application's main form, it owns the security
// template (the protectable items) and the user template (users, password verifiers and
// rights), logs users on, answers the rights check of secured actions and keeps the list
// of its clients, the secured action lists that name it as their SecurityObject.
//
// At most one exists per owner window: a second one on the same form fails to construct
// with "No more than one instance of Security Component allowed.". A component whose owner
// is no widget (or that has none) takes no guard.
//
// OnPassword, the application's logon hook, is a handler of this signature:
//   void handler(QObject *sender, bool *accept, bool *setPasswordInUserTemplate,
//                const QString &userName, const QString &password, QStringList *parameters)
// The logon dialog raises it on every check while it is assigned; the handler may overturn
// the verdict in *accept either way, and with *setPasswordInUserTemplate adopt the typed
// password as the user's own.
//
// Both templates and the image list belong to the component. Clients are not owned: a
// list leaves the clients when destroyed, and the component clears SecurityObject of every
// client when it is destroyed.
class WARDWRIGHT_CORE_EXPORT TgkSecurity : public QObject, public Component
{
    Q_OBJECT
    Q_PROPERTY(QStringList SplashEdits READ SplashEdits WRITE SetSplashEdits)
    Q_PROPERTY(QString UserTemplateRegistryKeyName READ UserTemplateRegistryKeyName WRITE
                   SetUserTemplateRegistryKeyName)
    Q_PROPERTY(QString UserTemplateFileName READ UserTemplateFileName WRITE SetUserTemplateFileName)
    Q_PROPERTY(QString CentralStoreConnection READ CentralStoreConnection WRITE SetCentralStoreConnection)
    Q_PROPERTY(QString CurrentUser READ GetCurrentUser NOTIFY currentUserChanged STORED false)
    Q_PROPERTY(int CurrentUserPredefinedGroup READ CurrentUserPredefinedGroupValue NOTIFY currentUserChanged
                   STORED false)
    Q_PROPERTY(Wardwright::gkSecurity::TgkSecurityError LastError READ LastError STORED false)
    Q_PROPERTY(Wardwright::gkSecurity::TgkSecurityOptionSet Options READ Options WRITE SetOptions)
    // Shown by the design host, which edits it through the Security Template Designer; its
    // content travels as the binary properties qnTree and qnImage.
    Q_PROPERTY(Wardwright::TgkSecurityTemplate *SecurityTemplate READ securityTemplatePointer STORED false)
    Q_PROPERTY(Wardwright::MethodRef OnPassword READ OnPassword WRITE SetOnPassword)
    Q_PROPERTY(int MaxFailedLogons READ MaxFailedLogons WRITE SetMaxFailedLogons)
    Q_PROPERTY(int LockoutMinutes READ LockoutMinutes WRITE SetLockoutMinutes)
    Q_PROPERTY(int MinPasswordLength READ MinPasswordLength WRITE SetMinPasswordLength)
    Q_PROPERTY(Wardwright::gkSecurity::TgkPasswordRules PasswordRules READ PasswordRules WRITE SetPasswordRules)
    Q_PROPERTY(int PasswordHistory READ PasswordHistory WRITE SetPasswordHistory)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_CLASSINFO("alwaysStored", "Options")

public:
    // Default key of the stored user template in the per-user store.
    static const QString DefaultRegistryKeyName;

    // Throws Exception "No more than one instance of Security Component allowed." when the
    // owner window already holds a security component.
    explicit TgkSecurity(Component *owner = nullptr);
    ~TgkSecurity() override;

    // --- Published properties -----------------------------------------------------------
    // Lines "name=value": the extra boxes of the logon dialog, and after a logon through
    // the dialog the values typed into them. Setting a list of the same text does nothing.
    const QStringList &SplashEdits() const { return FSplashEdits; }
    void SetSplashEdits(const QStringList &Value);
    const QString &UserTemplateRegistryKeyName() const { return FUserTemplateRegistryKeyName; }
    void SetUserTemplateRegistryKeyName(const QString &Value) { FUserTemplateRegistryKeyName = Value; }
    const QString &UserTemplateFileName() const { return FUserTemplateFileName; }
    void SetUserTemplateFileName(const QString &Value) { FUserTemplateFileName = Value; }
    // A libpq connection string or URI: when set, the user template lives in that
    // PostgreSQL database, under UserTemplateRegistryKeyName, shared by every workstation;
    // the last users and the remembered credential stay in the per-user store. The
    // environment variable WARDWRIGHT_CENTRAL_STORE, then the line "connection=" of the
    // application's settings file central-store.conf, override it. It holds no password:
    // libpq takes that from the password file, a service file or the environment.
    const QString &CentralStoreConnection() const { return FCentralStoreConnection; }
    // Why the users cannot be changed: with soLogonFromLastCopy, the server of the central
    // store could not be reached at start and the users were read from the copy kept on
    // this workstation, until the application starts again. Empty otherwise.
    const QString &ReadOnlyCopy() const { return FReadOnlyCopy; }
    void SetCentralStoreConnection(const QString &Value) { FCentralStoreConnection = Value; }
    // The name of the user logged on, or empty.
    QString GetCurrentUser() const;
    // The group of the user logged on as the user template holds it now (pgNone when
    // nobody is logged on, or when his user is gone from the template).
    TPredefinedGroup CurrentUserPredefinedGroup() const;
    int CurrentUserPredefinedGroupValue() const { return int(CurrentUserPredefinedGroup()); }
    TgkSecurityError LastError() const { return FLastError; }
    TgkSecurityOptionSet Options() const { return FOptions; }
    // Stores the options and shows the image list in the security template exactly when
    // soShowIcons is among them.
    void SetOptions(TgkSecurityOptionSet Value);
    const MethodRef &OnPassword() const { return FOnPassword; }
    void SetOnPassword(const MethodRef &Value) { FOnPassword = Value; }
    // Failed logons of one user name in a row that lock it for LockoutMinutes; 0 (the
    // default) turns the lockout off. Negative values count as 0.
    int MaxFailedLogons() const { return FMaxFailedLogons; }
    void SetMaxFailedLogons(int Value) { FMaxFailedLogons = std::max(Value, 0); }
    // How long a lock lasts; 15 by default, at least 1.
    int LockoutMinutes() const { return FLockoutMinutes; }
    void SetLockoutMinutes(int Value) { FLockoutMinutes = std::max(Value, 1); }
    // The fewest characters a new password may have; 0 (the default) allows the empty one.
    int MinPasswordLength() const { return FMinPasswordLength; }
    void SetMinPasswordLength(int Value) { FMinPasswordLength = std::max(Value, 0); }
    TgkPasswordRules PasswordRules() const { return FPasswordRules; }
    void SetPasswordRules(TgkPasswordRules Value) { FPasswordRules = Value; }
    // How many of a user's last passwords, his current one included, a new one may not
    // repeat; 0 (the default) keeps none. At most MaxPasswordHistory.
    static constexpr int MaxPasswordHistory = 24;
    int PasswordHistory() const { return FPasswordHistory; }
    void SetPasswordHistory(int Value) { FPasswordHistory = std::clamp(Value, 0, MaxPasswordHistory); }

    // --- Templates --------------------------------------------------------------------
    TgkSecurityTemplate &UserTemplate() const { return *FUserTemplate; }
    TgkSecurityTemplate &SecurityTemplate() const { return *FSecurityTemplate; }
    // Replaces the security template; the component owns the new one and destroys the old.
    // The logon object takes the new one too. A null Value changes nothing.
    void SetSecurityTemplate(std::unique_ptr<TgkSecurityTemplate> Value);
    // The icons of the security template; owned by the component.
    ImageList &Images() const { return *FImages; }
    // Names of the users last logged on, oldest first, at most six.
    const QStringList &LastUsers() const { return FLastUsers; }
    bool LoggedOn() const { return FLoggedOn; }

    // --- Clients and the rights check ---------------------------------------------------
    // Appends a secured action list (duplicates possible); other objects are ignored.
    void AddClientObject(QObject *Client);
    // Removes the latest registration of Client; nothing when absent.
    void RemoveClientObject(QObject *Client);
    // Clears SecurityObject of every client, the latest first.
    void NotifyClientsForBeingDestroyed();
    // With soForceClientsVisibleAfterLogon, shows every secured action of the clients that
    // hide denied actions.
    void ForceClientsVisible();
    const std::vector<TgkActionList *> &Clients() const { return FClients; }
    // Applies the rights of the user logged on to every secured action of the clients,
    // wherever it is shown (TgkAction::applyRights), then emits currentUserChanged() when
    // the user, his group or whether anybody is logged on differ from what it last
    // announced. Runs by itself after every logon attempt, after setRight and whenever
    // users are loaded again.
    void applyRights();
    // True when a user is logged on and holds Id: the first leaf carrying Id in his
    // rights, depth first, ends in " (Yes)". Never throws.
    bool CheckId(std::int32_t Id) const;

    // --- Logon ---------------------------------------------------------------------------
    // One logon attempt, silent or through the logon dialog. On success the user is
    // current, moves to the end of the last users and the users are written back; on
    // failure nobody is logged on. Password is the plain password.
    bool Logon(const QString &UserName, const QString &Password, bool SilentTry);
    // The start-up's logon with the credential that soStorePassword remembers (the user's
    // password verifier, as ReadUserTemplateFromRegistry hands it back). With SilentTry a
    // credential equal to the user's verifier logs him on without dialog or OnPassword;
    // otherwise the logon dialog opens with the name filled in and an empty password box.
    // Everything else as Logon. The credential is compared in constant time.
    bool LogonWithCredential(const QString &UserName, const std::string &Credential, bool SilentTry);
    // Lets the user logged on maintain users and rights in the privileges editor, on a
    // copy of the user template filtered to what he may see; on OK the changes are taken
    // over and the users stored at once, a failure to store being shown, not thrown.
    // With nobody logged on it runs a logon instead and opens no editor.
    void ShowPrivileges();

    // The audit trail of this application key (in the OS account's user store). Only
    // supervisors (and the built-in supervisor) logged on may read it: the functions below
    // throw EgkSecurityException for anybody else.
    //
    // Adds an application's own event to the trail (its kind after
    // AuditKind::ApplicationKindPrefix), with the user logged on as the actor.
    void recordAuditEvent(const QString &kind, const QString &text);
    // The records that pass filter, newest first.
    std::vector<AuditRecord> queryAuditTrail(const AuditFilter &filter, qint64 offset, int limit) const;
    // Walks the chain of the trail.
    AuditVerdict verifyAuditTrail() const;
    // A read-only model of the trail (an AuditTrailModel) for views, owned by parent.
    QAbstractItemModel *auditTrail(QObject *parent = nullptr) const;
    // Who can do what, now: the users against the rights (an AccessReviewModel), owned
    // by parent.
    QAbstractItemModel *accessReview(QObject *parent = nullptr) const;
    // The "Security Log" window with the trail and the access review; for anybody else
    // than a supervisor, a message.
    void ShowAuditTrail();
    // A command refused in the message mode: recorded once a minute per command and user.
    void RecordRefusedCommand(std::int32_t SecurityId, const QString &Caption);
    // Removes UserName (ignoring case) from the last users, drops the oldest beyond six and
    // appends UserName.
    void AddInLastUser(const QString &UserName);
    // Binds the logon object as the start-up does, for a component made in code (which
    // is never loaded from a form file): an empty user template then receives the built-in
    // supervisor, who holds every item of the security template. An empty security
    // template is first built from the clients; with no clients either Start() throws
    // Exception, as a supervisor would hold nothing. Loaded() calls it too; a second call
    // does nothing. Logon and LogonWithCredential throw Exception before it.
    void Start();

    // --- The names a Qt application writes ------------------------------------------------
    // They forward to the names of the published API, which form files and the design
    // host keep.
    QString currentUser() const { return GetCurrentUser(); }
    TPredefinedGroup currentUserGroup() const { return CurrentUserPredefinedGroup(); }
    bool isLoggedOn() const { return LoggedOn(); }
    // Whether the user logged on holds securityId; see CheckId.
    bool hasRight(std::int32_t securityId) const { return CheckId(securityId); }
    TgkSecurityOptionSet options() const { return Options(); }
    void setOptions(TgkSecurityOptionSet options) { SetOptions(options); }
    // The key of the stored users in the per-user store (UserTemplateRegistryKeyName), and
    // the users' file of soSaveUsersInFile (UserTemplateFileName).
    const QString &usersKey() const { return UserTemplateRegistryKeyName(); }
    void setUsersKey(const QString &key) { SetUserTemplateRegistryKeyName(key); }
    const QString &usersFileName() const { return UserTemplateFileName(); }
    void setUsersFileName(const QString &fileName) { SetUserTemplateFileName(fileName); }
    // Reads the stored users (ReadUserTemplateFromRegistry); the credential soStorePassword
    // remembered goes to credential when given. Throws Exception when they cannot be read.
    void loadUsers(std::string *credential = nullptr);
    // Stores the users as they are now, keeping the remembered credential; true when
    // stored. Throws Exception when the store refuses, as ShowPrivileges' write does.
    bool saveUsers() { return WriteEditedUsers(nullptr); }
    void start() { Start(); }
    bool logOn(const QString &userName, const QString &password, bool silentTry) { return Logon(userName, password, silentTry); }
    void showPrivileges() { ShowPrivileges(); }

    // --- Users and rights in code -------------------------------------------------------
    // Each change checks its input, changes the user template and stores the users at
    // once, as a write of edited users does. Bad input throws Exception with a clear
    // message and changes nothing; so does a failure to store, after which the users are
    // those stored (another instance's changes included). Names compare exactly, as the
    // logon does, and no two users may differ in letter case alone.
    // Passwords set here follow MinPasswordLength and PasswordRules.
    // Adds a user of group pgUsers, pgPowerUsers or pgSupervisors, who holds no right
    // until one is granted.
    void addUser(const QString &name, TPredefinedGroup group, const QString &password = QString());
    // Removes a user other than the one logged on; he leaves the last users too.
    void removeUser(const QString &name);
    void setPassword(const QString &name, const QString &password);
    // Grants or revokes the item of securityId, which the security template must carry.
    void setRight(const QString &name, std::int32_t securityId, bool granted);
    // The users, in the order of the user template.
    QStringList users() const;
    TPredefinedGroup userGroup(const QString &name) const;
    // The Security IDs name holds, in the order of the security template.
    QList<std::int32_t> rights(const QString &name) const;

    // What adoptNewItems gave one user.
    struct AdoptedItems
    {
        QString user;
        QList<std::int32_t> securityIds; // in the order of the security template
    };
    // Brings the users up to a security template that gained items (a new version of the
    // application): every user gets each checkable item he lacks, in the same category
    // path, granted to the supervisor groups and revoked for the others, who can then be
    // granted it by a supervisor. Items of his whose Security ID the template no longer
    // carries stay as they are, for a later version may bring the command back. Stores the
    // users once, as a write of edited users does, when anybody gained anything; a failure
    // to store throws Exception and leaves the users stored. Answers who gained what, in
    // the order of the user template. With soAdoptNewItems the start-up runs it once the
    // users are read and the security template is built.
    QList<AdoptedItems> adoptNewItems();

    // --- Lockout, password rules and the change of password at the next logon ------------
    // Kept under the component's key beside the user template, outside its stream, one
    // value per user name: failed logons in a row, the end of a lock, the must-change flag.
    // Every read fails closed (a value that cannot be read throws Exception, and the logon
    // it was read for fails); every change is one write transaction.
    //
    // With the lockout on: until when UserName (whether a user has it or not) is locked,
    // or nullopt. Always nullopt with the lockout off.
    std::optional<QDateTime> lockedUntil(const QString &UserName) const;
    // The message a logon of a locked name is refused with, naming the end of the lock;
    // empty when the name is not locked.
    QString LockRefusal(const QString &UserName) const;
    // Why a logon was refused, as the audit trail records it.
    enum class TLogonRefusal { UnknownName, WrongPassword, RefusedByHandler, Locked, InvalidName };
    // Records a refused logon of UserName in the audit trail and, unless the name was
    // locked or invalid, counts it: the MaxFailedLogons-th in a row locks the name for
    // LockoutMinutes (no count with the lockout off).
    void RecordFailedLogon(const QString &UserName, TLogonRefusal Reason = TLogonRefusal::WrongPassword);
    // Ends a lock of name and clears its count of failed logons.
    void unlockUser(const QString &name);
    // A user flagged must change his password when he next logs on: the change-password
    // dialog opens before his logon completes, and cancelling it fails the logon.
    bool mustChangePassword(const QString &name) const;
    void setMustChangePassword(const QString &name, bool mustChange);
    // Why Password cannot be the new password of UserName under MinPasswordLength,
    // PasswordRules and PasswordHistory (or cannot be one at all); empty when it can.
    // Throws Exception when the earlier passwords cannot be read.
    QString PasswordRuleRefusal(const QString &UserName, const QString &Password) const;
    // Keeps Verifier, the password UserName had until now, among his earlier passwords
    // (the PasswordHistory - 1 most recent are kept). Nothing with PasswordHistory below 2.
    void RememberReplacedPassword(const QString &UserName, const std::string &Verifier);
    // The time locks are measured by: the system clock, or for tests the one set here (an
    // empty function restores the system clock).
    static QDateTime now();
    static void setClock(std::function<QDateTime()> clock);

    // --- Building the security template -------------------------------------------------
    // Empties Template and Images and fills them from the clients' secured actions.
    // Throws Exception "Duplicate Security ID Found. Cannot Continue. Please correct."
    // (nothing changed) with soForceIDFromClients and two actions of one ID.
    bool DoBuildSecurityTemplateFromClients(TgkSecurityTemplate &Template, ImageList &Images);
    // Text as a node text that reads back the same from a tree text (ReadableNodeText).
    static std::string nodeText(const QString &text);
    // An ID above every ID of the clients' actions and of the security template; at least 1.
    // When an action carries the highest 32-bit ID, the smallest positive ID that neither
    // an action nor the security template uses.
    std::int32_t GenerateUniqueSecurityId() const;

    // --- Persistence ---------------------------------------------------------------------
    // Storage fails closed. What is stored carries a generation; the component remembers
    // the one its users were read or last written at.
    //
    // Writes the user template, the last users and with soStorePassword the credential (the
    // current user's password verifier) as one transaction. True when stored. False, with
    // nothing stored, when the template value cannot be written (after the message saying
    // so). Throws Exception, with nothing stored: when the stored users have not been read
    // or could not be read (nothing is written over them); when another instance stored
    // users since these were read (the stored ones are loaded again, the edits made here
    // are dropped); when the store or the file fails, the key names the store's root
    // included (the message names the store and the reason).
    bool WriteUserTemplateIntoRegistry(const std::string &Password);
    // Reads them back in one snapshot, opening nothing for writing; Password receives the
    // stored credential or stays empty. False with nothing loaded only when nothing is
    // stored (a first start): the key does not exist or holds no value, and in file mode
    // no users' file is there. False with the users loaded when the size of the last users
    // is missing; true otherwise. Throws Exception, with nothing loaded, when anything else
    // is found: a store that cannot be opened, is locked beyond the busy timeout or cannot
    // be read, a key naming the store's root, some values without the others, a missing,
    // altered or irregular template file, a stream of another version. The message names
    // the store and the reason, and StoreUnreadable() keeps it.
    bool ReadUserTemplateFromRegistry(std::string &Password);
    // The file the user template goes to with soSaveUsersInFile: UserTemplateFileName,
    // a relative name resolved against UserStore::fileFolder() (by default the folder of the
    // per-user store).
    QString UserTemplateFilePath() const;
    // Why the stored users could not be read; empty once they were. While it is set
    // nothing is written and no built-in supervisor is made.
    QString StoreUnreadable() const;
    // Removes a key of the per-user store with everything below it: true when the key
    // existed and was removed, false when there was none. Throws Exception when the store
    // fails or the key names its root.
    static bool DeleteKey(const QString &Key);
    // Removes the stored users of this component: its key and, in file mode, the users'
    // file (and a staged one), so that the next start is a first start. With the central
    // store its rows of the key go in one transaction (refused when another instance
    // stored users since this one read them) and this account's key. Throws Exception,
    // naming the store and the reason, when that fails.
    void DeleteStoredUsers();

    // --- Form file ---------------------------------------------------------------------
    // qnTree: the security template as a template stream; qnImage: the image list.
    void defineProperties(Filer &filer) override;
    void LoadTreeProperty(const QByteArray &Stream);
    QByteArray StoreTreeProperty() const;
    void LoadImageProperty(const QByteArray &Stream);
    QByteArray StoreImageProperty() const;

    // The start-up sequence, once the owner form has been read: reads the stored users,
    // applies soShowIcons, builds the security template with soForceBuildSecurityFromClients,
    // binds the logon object (Start) and with soAutoLogon logs the most recent user on with
    // the remembered credential. When that logon fails, soReleaseOwnerOnLogonFail is set and
    // the owner is a form, the application object terminates; before its event loop runs,
    // the loop then never starts. Stored users that cannot be read are no first start: the
    // reason is shown, nobody is made or logged on, nothing is written, and the owner is
    // released as after a failed logon. A logon whose write storage refuses is shown and
    // handled as a failed logon. Other failures are not caught: they reach whoever reads
    // the form.
    // In the designing state it does nothing.
    void loaded() override;

Q_SIGNALS:
    // The user logged on, his group (also when users loaded again give him another), or
    // whether anybody is logged on has changed; the rights of the new state are applied to
    // the clients' actions before.
    void currentUserChanged();

private:
    friend class TgkSecurityDialogs; // reads and sets the logon state

    bool OnlyInstance();
    // What a logon attempt was accepted with, to be checked again against the verifier
    // stored now: the password typed (empty for none) and, for a silent try with a
    // remembered credential, that credential.
    struct LogonProof
    {
        std::string password;
        const std::string *credential = nullptr;
        // The new password a user flagged must change chose before his logon completes.
        std::optional<std::string> newPassword;
        bool proves(std::string_view verifier) const;
    };
    using LogonState = StoredLogonState;
    // Puts Verifier first among the earlier passwords of State, keeping as many as
    // PasswordHistory asks for.
    void KeepEarlierPassword(LogonState &State, const std::string &Verifier) const;
    // Reads the state of UserName from Store (opened at the component's key, or where
    // nothing is stored), which stays at that key. Throws Exception for a value that
    // cannot be read.
    LogonState ReadLogonState(UserStore &Store, const QString &UserName) const;
    // Writes it (removes it when it says nothing); Store is then at the component's key.
    void WriteLogonState(UserStore &Store, const QString &UserName, const LogonState &State) const;
    // Changes the stored state of UserName in one write transaction.
    void ChangeLogonState(const QString &UserName, const std::function<void(LogonState &)> &Change);
    // Whether State locks now; never with the lockout off.
    bool LocksNow(const LogonState &State) const;
    // Makes the outcome of a logon attempt the component's state once storage holds it.
    // TemplateChange is the user template's change count before the attempt, LastUsers the
    // last users before it (restored when the attempt fails).
    bool CompleteLogon(bool Accepted, const QString &UserName, std::uint64_t TemplateChange,
                       const QStringList &LastUsers, const LogonProof &Proof);
    // With soReleaseOwnerOnLogonFail and a form as owner, ends the application.
    void ReleaseOwnerOnLogonFail();
    // Start()'s build of an empty security template from the clients, with a warning for
    // each trap of an application made in code: actions that lose the ID its code set
    // (without soForceIDFromClients), and clients that hold no secured action yet.
    void BuildSecurityTemplateAtStart();
    // The logged-on state; clients that hide denied actions show them again when asked to,
    // then every secured action takes the rights of the new state.
    void SetLoggedOnUser(bool LoggedOn, const QString &UserName);

    // Persistence helpers (gkSecurityPersistence.cpp).
    // What a write inside InWriteTransaction did.
    enum class TStoreWrite {
        Abandoned,       // nothing is committed (a stale read, a refused logon)
        NotWritable,     // the store refused the template: nothing is committed, and the
                         // user is told once the transaction is closed
        WithoutTemplate, // committed; the template itself was not written
        WithTemplate,    // committed with the template (in file mode its staged file moves into place)
    };
    // Runs Write in one write transaction of the key and commits what it wrote; true when
    // it committed. No message is shown while the transaction is open, so another instance
    // never waits on a dialog of this one.
    // Commits the audit records pending and the changes recorded with the write.
    bool InWriteTransaction(const std::function<TStoreWrite(UserStore &)> &Write);
    // Events: an interaction (a logon, the privileges editor) keeps its events until its
    // write, or writes them in one transaction of their own when it ends without one.
    class AuditInteraction
    {
    public:
        explicit AuditInteraction(TgkSecurity &security)
            : m_security(security)
        {
            ++m_security.FAuditInteractions;
        }
        ~AuditInteraction()
        {
            if (--m_security.FAuditInteractions == 0)
                m_security.FlushAuditEvents();
        }
        AuditInteraction(const AuditInteraction &) = delete;
        AuditInteraction &operator=(const AuditInteraction &) = delete;

    private:
        TgkSecurity &m_security;
    };
    void RecordEvent(const QString &Kind, const QString &Target, const QString &Detail = QString());
    // A change of the users in memory: recorded when the users are stored.
    void RecordChange(const QString &Kind, const QString &Target, const QString &Detail = QString());
    void FlushAuditEvents();
    void RequireAuditReader() const;
    // The trail where the users are: the central store's while the users come from there,
    // else the OS account's user store. With OwnConnection, on a connection of its own
    // (for a model that may outlive this component).
    std::unique_ptr<AuditTrail> OpenAuditTrail(bool OwnConnection) const;
    // What a merge of the users stored by other instances did.
    enum class TMerge {
        Unchanged, // nothing stored since
        TakenIn,   // the users changed there were put in place; the unsaved changes here stay
        Reloaded,  // the stored users replaced these whole, unsaved changes with them
    };
    // Takes in the stored users when another instance stored newer ones.
    TMerge MergeStoredUsers(UserStore &Store);
    // The same for the central store, which takes in only the users changed there as long
    // as none of them was changed here too.
    TMerge MergeCentralUsers();
    // The users changed here and not yet stored: those changed since the last read or
    // write, and those carried over a merge (FUnstoredUsers); nullopt when any may have.
    std::optional<std::vector<TTreeNode *>> UnstoredUsers() const;
    // Before a logon of a component that has read the store: the users another instance
    // stored since, so that the logon checks the passwords stored now (a password changed
    // there works here at the first try). Throws Exception when the store cannot be read.
    void ReloadUsersStoredSince();
    // The central store when a connection is set, connected at the first call; null
    // without one. Throws Exception when it cannot connect.
    CentralStore *Central();
    // Reads the users from the central store, or from the copy of them kept on this
    // workstation when its server is Unreachable (soLogonFromLastCopy), and the last
    // users and credential from the per-user store; as ReadUserTemplateFromRegistry.
    bool ReadCentralUsers(std::string &Password, const CentralStoreError *Unreachable);
    // Another instance stored users in the central store, or its connection stands again
    // after a loss (Reconnected): the users are read at once and their rights applied; a
    // user logged on here who is gone is logged off with a message.
    void CentralUsersChanged(bool Reconnected);
    // Takes over the users read from the store at Generation.
    void AdoptStoredUsers(SecurityTemplateReader &Users, qint32 Generation);
    // The user template now holds the users stored at Generation: what is written next
    // starts from there, and their rights apply.
    void StoredUsersAdopted(qint32 Generation);
    // Writes the values of one write (the template only WithTemplate; the credential only
    // when given); NotWritable when the store refuses the template value.
    TStoreWrite StoreUsers(UserStore &Store, bool WithTemplate, const std::string *Credential);
    // The node of the user name; throws Exception when there is none.
    TTreeNode *RequireUser(const QString &name) const;
    // The write of edited users behind WriteUserTemplateIntoRegistry; without Credential
    // the remembered credential stays as stored.
    bool WriteEditedUsers(const std::string *Credential);
    // Stores the users after a change made in code; see the users and rights API.
    void StoreChangedUsers();
    // The write after a logon: last users and credential, and the template only when it
    // changed. When another instance stored users since these were read, the logon holds
    // only if Proof proves the user's verifier stored now, and a re-hash is made of that
    // one. A new password in Proof replaces his verifier, the one it replaces joining his
    // earlier passwords; the count of failed logons and the must-change flag end. False,
    // with nothing stored, when the user is no longer among the stored users, Proof does
    // not prove his verifier, his name is locked now, he is flagged and Proof holds no new
    // password, or the write was refused.
    bool WriteLogonIntoRegistry(const QString &UserName, bool PasswordChanged, const LogonProof &Proof);

    // The read accessor of the SecurityTemplate property.
    TgkSecurityTemplate *securityTemplatePointer() const { return FSecurityTemplate.get(); }

    std::unique_ptr<InstanceGuard> FInstanceMapping;
    std::string FCurrentUser; // UTF-8, as the user template holds names
    // CheckId's node of the user logged on, with the name and the user template's change
    // count it was looked up for: an idle pass asks for thousands of rights in a row.
    mutable const TTreeNode *FCheckedUserNode = nullptr;
    mutable std::string FCheckedUserName;
    mutable std::optional<std::uint64_t> FCheckedUserChange;
    // The answers given for that user and change count, by SecurityId, for the small IDs
    // actions carry: a change of user asks for the same few hundred IDs of thousands of
    // actions, and each answer of the template costs lookups in memory far apart.
    enum class TCheckedRight : std::int8_t { Unknown, Denied, Granted };
    mutable std::vector<TCheckedRight> FCheckedRights;
    // What currentUserChanged() last announced.
    struct TAnnouncedUser
    {
        bool loggedOn = false;
        std::string name;
        TPredefinedGroup group = pgNone;
        bool operator==(const TAnnouncedUser &) const = default;
    };
    TAnnouncedUser FAnnouncedUser;
    std::vector<TgkActionList *> FClients;
    bool FLoggedOn = false;
    TgkSecurityError FLastError = gkSecurity::seNone;
    TgkSecurityOptionSet FOptions;
    QString FUserTemplateRegistryKeyName;
    QString FUserTemplateFileName;
    QString FCentralStoreConnection;
    std::unique_ptr<CentralStore> FCentral;
    QString FReadOnlyCopy;
    bool FPrivilegesOpen = false; // the privileges editor is open
    std::unique_ptr<ImageList> FImages;
    QStringList FSplashEdits;
    MethodRef FOnPassword;
    int FMaxFailedLogons = 0;
    int FLockoutMinutes = 15;
    int FMinPasswordLength = 0;
    TgkPasswordRules FPasswordRules;
    int FPasswordHistory = 0;
    std::unique_ptr<TgkSecurityTemplate> FUserTemplate;
    std::unique_ptr<TgkSecurityTemplate> FSecurityTemplate;
    QStringList FLastUsers;
    std::unique_ptr<TgkSecurityDialogs> FDialogs;
    std::optional<Exception> FStoreUnreadable;
    // Of the stored users the user template was read or written at; none before the store
    // was first read or written, when whatever is stored counts as changed since.
    std::optional<qint32> FStoredGeneration;
    std::optional<std::uint64_t> FSavedTemplateChange; // the user template's change count then
    std::vector<AuditRecord> FAuditPending; // events waiting for a write
    std::vector<AuditRecord> FAuditChanges; // records of changes not stored yet
    int FAuditInteractions = 0;
    std::map<std::pair<std::int32_t, std::string>, QDateTime> FRefusedCommandsRecorded;
    // Users changed here before a merge took in users changed elsewhere, still unstored.
    std::vector<std::string> FUnstoredUsers;
};

} // namespace Wardwright

Q_DECLARE_OPAQUE_POINTER(Wardwright::TgkSecurityTemplate *)
