#pragma once

// What the tests of the logon and its storage share: a private per-user store and folder
// for each test, the cheapest verifier cost, and components with a small security template.

#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include "templatefixtures.h"
#include <Wardwright/userstore.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Fixtures {

using namespace Wardwright;

// Lives for one test: the store and files go to a temporary folder that dies with it.
class StoreEnvironment
{
public:
    StoreEnvironment()
    {
        QStandardPaths::setTestModeEnabled(true);
        TgkPasswordVerifier::SetDefaultCost({1, 8});
        UserStore::setDefaultLocation(storePath());
    }
    ~StoreEnvironment() { UserStore::setDefaultLocation(QString()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString storePath() const { return path(QStringLiteral("store.sqlite")); }

private:
    QTemporaryDir m_dir;
};

// A component made in code, its security template filled as buildSecurityTemplate does
// (IDs 1 to 4), its users' file in env's folder; not started.
inline std::unique_ptr<TgkSecurity> makeSecurity(const StoreEnvironment &env, TgkSecurityOptionSet options)
{
    auto security = std::make_unique<TgkSecurity>();
    buildSecurityTemplate(security->SecurityTemplate());
    security->SetOptions(options);
    security->SetUserTemplateFileName(env.path(QStringLiteral("users.bin")));
    return security;
}

inline TgkSecurityOptionSet options(std::initializer_list<gkSecurity::TgkSecurityOptions> flags)
{
    TgkSecurityOptionSet set;
    for (auto flag : flags)
        set |= flag;
    return set;
}

// Appends a user whose password node holds a verifier of password, every right granted.
inline TTreeNode *addUser(TgkSecurity &security, const std::string &name, const std::string &password,
                          TPredefinedGroup group)
{
    return security.UserTemplate().AddUserToUserTemplate(security.SecurityTemplate(), name,
                                                          TgkPasswordVerifier::Make(password), true, group);
}

// Starts security and stores Supervisor (empty password), Sue, a supervisor ("boss"), and
// Bob ("secret"); nobody logged on. False when the write is refused.
inline bool startWithSupervisorSueAndBob(TgkSecurity &security)
{
    security.Start();
    addUser(security, "Supervisor", "", pgSupervisor);
    addUser(security, "Sue", "boss", pgSupervisors);
    addUser(security, "Bob", "secret", pgUsers);
    return security.WriteUserTemplateIntoRegistry(std::string());
}

inline std::string storedPassword(const TgkSecurity &security, const std::string &user)
{
    return security.UserTemplate().GetUserPassword(user);
}

} // namespace Fixtures
