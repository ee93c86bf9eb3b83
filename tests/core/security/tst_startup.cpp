// The start-up sequence of the security component, run as an application creates its main
// form from a form file: reading the stored users, building the security template from the
// clients, creating the supervisor and the automatic logon.
//
// With WARDWRIGHT_SCREENSHOT set to a folder, twoStarts() also saves pictures of the logon
// dialog and of the form at the first and at the second start there.
#include "rightsfixture.h"

#include <Wardwright/application.h>
#include <Wardwright/classregistry.h>
#include <Wardwright/combobox.h>
#include <Wardwright/edit.h>
#include <Wardwright/form.h>
#include <Wardwright/formfile.h>
#include <Wardwright/gkEntryPasswordDlg.h>
#include <Wardwright/label.h>
#include "scriptedresponder.h"
#include <Wardwright/securityclasses.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QScopeGuard>
#include <QTimer>

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Fixtures;

namespace {

// The Security IDs of the form file's actions.
enum FormId : std::int32_t { idNew = 1, idOpen, idCut, idAbout };

const TgkSecurityOptionSet FormOptions = TgkSecurityOptionSet::fromInt(gkSecurity::DefaultOptions)
    | gkSecurity::soForceBuildSecurityFromClients | gkSecurity::soForceIDFromClients;

// The tree the build makes of the form file's actions.
const QByteArray BuiltTree = "User\n\tFile\n\t\t&New\n\t\t&Open\n\tEdit\n\t\tCu&t\n\t&About\n";

class TStartupForm : public Form
{
    Q_OBJECT

public:
    explicit TStartupForm(Component *owner = nullptr)
        : Form(owner)
    {
    }
};

// A non-visual owner, as a data module is.
class TDataModule : public QObject, public Component
{
public:
    TDataModule()
        : Component(this, nullptr)
    {
    }
};

// Changes the parsed component and the actions of the form file before it is read.
using FormEdit = std::function<void(QJsonObject &security, QJsonArray &actions)>;

// The form file with the component's options and a users' file in the test's folder.
QByteArray formFile(const StoreEnvironment &env, TgkSecurityOptionSet options, const FormEdit &edit = {})
{
    QFile file(QStringLiteral(STARTUP_FORM_FILE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", STARTUP_FORM_FILE);
    QJsonObject form = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray components = form[u"components"].toArray();
    QJsonObject security = components.first().toObject();
    QJsonObject list = components.last().toObject();
    QJsonArray actions = list[u"components"].toArray();

    QJsonObject properties = security[u"properties"].toObject();
    const QByteArray names = QMetaEnum::fromType<TgkSecurityOptionSet>().valueToKeys(int(options.toInt()));
    properties[u"Options"] = QJsonArray::fromStringList(QString::fromLatin1(names).split(u'|', Qt::SkipEmptyParts));
    properties[u"UserTemplateFileName"] = env.path(u"users.bin"_qs);
    security[u"properties"] = properties;
    if (edit)
        edit(security, actions);

    list[u"components"] = actions;
    components[0] = security;
    components[components.size() - 1] = list;
    form[u"components"] = components;
    return QJsonDocument(form).toJson();
}

void savePicture(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("WARDWRIGHT_SCREENSHOT");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        QVERIFY(widget.grab().save(QDir(folder).filePath(name + u".png"_qs)));
}

// A logon dialog step: checks the name proposed and that the password box is empty, then
// types password and presses OK, or presses Cancel without a password.
ScriptedResponder::Step logonDialog(const QString &proposed, std::optional<QString> password,
                                    const QString &picture = QString())
{
    return [=](Form &form) {
        auto &dialog = static_cast<TdlgPassword &>(form);
        QCOMPARE(dialog.edtUserName->text(), proposed);
        QCOMPARE(dialog.edtPassword->text(), QString());
        if (!picture.isEmpty())
            savePicture(dialog, picture);
        if (!password) {
            ScriptedResponder::click(form, u"btnCancel"_qs);
            return;
        }
        ScriptedResponder::type(form, u"edtPassword"_qs, *password);
        ScriptedResponder::click(form, u"btnOK"_qs);
    };
}

// Damage done to the stored users of a first start, naming the store and the users' file.
using Damage = std::function<void(const QString &store, const QString &file)>;

void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The store's values as text when SQLite opens it, else its bytes.
QByteArray storedState(const QString &store)
{
    sqlite3 *db = nullptr;
    QByteArray state;
    if (sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "SELECT name, kind, hex(data) FROM entries ORDER BY id",
            [](void *out, int columns, char **values, char **) {
                for (int i = 0; i < columns; ++i)
                    *static_cast<QByteArray *>(out) += QByteArray(values[i] ? values[i] : "") + '|';
                return 0;
            },
            &state, nullptr);
    }
    sqlite3_close(db);
    return state.isEmpty() ? readFile(store) : state;
}

void runSql(const QString &store, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(store).constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestStartup : public QObject
{
    Q_OBJECT

    std::optional<StoreEnvironment> m_store;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<TStartupForm> m_form;

    // Creates the form from the form file, as an application creates its main form.
    TgkSecurity &start(TgkSecurityOptionSet options, const FormEdit &edit = {},
                       FormFile::Mode mode = FormFile::Mode::Running)
    {
        m_form = std::make_unique<TStartupForm>();
        FormFile::readInto(*m_form, formFile(*m_store, options, edit), mode);
        return security();
    }

    TgkSecurity &security() const { return *m_form->findComponent<TgkSecurity>(u"gkSecurity1"); }

    // Shows the form and runs one idle-time update; answers which of the buttons of New,
    // Open, Cut and About are enabled.
    QList<bool> enabledButtons()
    {
        m_form->show();
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            return {};
        m_app->idleUpdate();
        QList<bool> enabled;
        for (const char *name : {"btnNew", "btnOpen", "btnCut", "btnAbout"})
            enabled << m_form->findComponent<QWidget>(QString::fromLatin1(name))->isEnabled();
        m_form->findComponent<Label>(u"lblUser")->setText(u"Logged on: "_qs + security().GetCurrentUser());
        return enabled;
    }

    // A first start from an empty store: the supervisor logs on with the empty password.
    // Then Ann (password "secret", holding New and Cut) is added and logs on, so that the
    // store keeps both users, Ann the most recent.
    void firstStart(TgkSecurityOptionSet options, const QString &picture = QString())
    {
        {
            ScriptedResponder responder;
            const QString dialogPicture = picture.isEmpty() ? picture : picture + u"-logon"_qs;
            responder.drive(logonDialog(u"Supervisor"_qs, QString(), dialogPicture));
            start(options);
        }
        TgkSecurity &s = security();
        QVERIFY(s.LoggedOn());
        QCOMPARE(s.GetCurrentUser(), u"Supervisor"_qs);
        QCOMPARE(s.CurrentUserPredefinedGroup(), pgSupervisor);
        QCOMPARE(shape(s.SecurityTemplate()), BuiltTree);

        TgkSecurityTemplate &users = s.UserTemplate();
        const TTreeNode *supervisor = users.GetUserNodeByUserName("Supervisor");
        QVERIFY(supervisor);
        // Exactly one user: his node, the password node, "Rights" and a copy of the items.
        QCOMPARE(users.Count(), 3 + s.SecurityTemplate().Count() - 1);
        for (std::int32_t id : {idNew, idOpen, idCut, idAbout})
            QVERIFY(users.CheckIdForUserNode(supervisor, id));
        QCOMPARE(enabledButtons(), QList<bool>({true, true, true, true}));
        if (!picture.isEmpty())
            savePicture(*m_form, picture);

        TTreeNode *ann = users.AddUserToUserTemplate(s.SecurityTemplate(), "Ann", TgkPasswordVerifier::Make("secret"),
                                                     false, pgUsers);
        setRight(users, ann, idNew, true);
        setRight(users, ann, idCut, true);
        QVERIFY(s.Logon(u"Ann"_qs, u"secret"_qs, true));
        m_form.reset();
    }

private slots:
    void initTestCase()
    {
        registerSecurityClasses();
        ClassRegistry::registerClass<TStartupForm>();
    }

    void init()
    {
        m_store.emplace();
        m_app = std::make_unique<Application>();
    }

    void cleanup()
    {
        m_form.reset();
        m_app.reset();
        m_store.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // A program that loads its form file starts from an empty store with the supervisor
    // logged on and every secured control enabled; its next start uses the stored users.
    void twoStarts()
    {
        firstStart(FormOptions, u"first-start"_qs);
        if (QTest::currentTestFailed())
            return;

        ScriptedResponder responder;
        responder.drive(logonDialog(u"Ann"_qs, u"secret"_qs, u"second-start-logon"_qs));
        TgkSecurity &s = start(FormOptions);
        QCOMPARE(s.GetCurrentUser(), u"Ann"_qs);
        QCOMPARE(s.LastUsers(), QStringList({u"Supervisor"_qs, u"Ann"_qs}));
        QVERIFY(s.UserTemplate().GetUserNodeByUserName("Supervisor"));
        QCOMPARE(enabledButtons(), QList<bool>({true, false, true, false}));
        savePicture(*m_form, u"second-start"_qs);
    }

    void rememberedCredential_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<bool>("silentTry");
        QTest::addColumn<bool>("dialog");

        QTest::newRow("remembered, silent try: no dialog") << true << true << false;
        QTest::newRow("nothing remembered, silent try: dialog") << false << true << true;
        QTest::newRow("remembered, no silent try: dialog without it") << true << false << true;
    }

    void rememberedCredential()
    {
        QFETCH(bool, remembered);
        QFETCH(bool, silentTry);
        QFETCH(bool, dialog);
        firstStart(remembered ? FormOptions | gkSecurity::soStorePassword : FormOptions);
        if (QTest::currentTestFailed())
            return;

        ScriptedResponder responder;
        if (dialog)
            responder.drive(logonDialog(u"Ann"_qs, std::nullopt));
        TgkSecurityOptionSet options = FormOptions | gkSecurity::soStorePassword;
        if (silentTry)
            options |= gkSecurity::soSilentLogonTry;
        TgkSecurity &s = start(options);
        QCOMPARE(s.GetCurrentUser(), dialog ? QString() : u"Ann"_qs);
    }

    void failedStartupLogon_data()
    {
        QTest::addColumn<bool>("formOwner");
        QTest::addColumn<bool>("releaseOwner");
        QTest::addColumn<bool>("terminated");

        QTest::newRow("form, soReleaseOwnerOnLogonFail") << true << true << true;
        QTest::newRow("form, without the option") << true << false << false;
        QTest::newRow("data module, soReleaseOwnerOnLogonFail") << false << true << false;
    }

    void failedStartupLogon()
    {
        QFETCH(bool, formOwner);
        QFETCH(bool, releaseOwner);
        QFETCH(bool, terminated);
        TgkSecurityOptionSet options = FormOptions;
        options.setFlag(gkSecurity::soReleaseOwnerOnLogonFail, releaseOwner);

        ScriptedResponder responder;
        responder.drive(logonDialog(u"Supervisor"_qs, std::nullopt));
        TDataModule module;
        TgkSecurity *s = nullptr;
        if (formOwner) {
            s = &start(options);
        } else {
            // A data module is no form and is not read from a form file: its component is
            // made and started as the platform would after streaming it in.
            s = new TgkSecurity(&module);
            s->SetOptions(options);
            s->SetUserTemplateFileName(m_store->path(u"users.bin"_qs));
            s->loaded();
        }
        QVERIFY(!s->LoggedOn());
        QCOMPARE(m_app->isTerminated(), terminated);
        if (formOwner)
            QCOMPARE(enabledButtons(), QList<bool>({false, false, false, false}));
        if (terminated) {
            // Terminated while the form was being created: the event loop never starts.
            QObject guard;
            bool loopRan = false;
            QTimer::singleShot(0, &guard, [&] {
                loopRan = true;
                QCoreApplication::exit(1);
            });
            QCOMPARE(m_app->run(), 0);
            QVERIFY(!loopRan);
        }
    }

    void unreadableStoreIsNoFirstStart_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("reason");

        QTest::newRow("size of another kind") << Damage([](const QString &store, const QString &) {
            runSql(store, "UPDATE entries SET kind = 1 WHERE name = 'UserTemplateSize'");
        }) << u"not an integer"_qs;
        QTest::newRow("users' file missing")
            << Damage([](const QString &, const QString &file) { QVERIFY(QFile::remove(file)); })
            << u"No such file or directory"_qs;
        QTest::newRow("users' file one byte shorter")
            << Damage([](const QString &, const QString &file) { writeFile(file, readFile(file).chopped(1)); })
            << u"bytes, not"_qs;
        QTest::newRow("users' file altered, same length") << Damage([](const QString &, const QString &file) {
            QByteArray content = readFile(file);
            content[content.size() - 3] = 'X';
            writeFile(file, content);
        }) << u"its digest differs"_qs;
        QTest::newRow("users' file a FIFO") << Damage([](const QString &, const QString &file) {
            QVERIFY(QFile::remove(file));
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        }) << u"not a regular file"_qs;
        QTest::newRow("users' file a link to /dev/zero") << Damage([](const QString &, const QString &file) {
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::link(u"/dev/zero"_qs, file));
        }) << u"not a regular file"_qs;
        // Any value under the key, or a users' file, means users are stored.
        QTest::newRow("size and generation deleted") << Damage([](const QString &store, const QString &) {
            runSql(store, "DELETE FROM entries WHERE name IN ('UserTemplateSize', 'UserTemplateGeneration')");
        }) << u"\"UserTemplateSize\" is missing"_qs;
        QTest::newRow("key deleted, users' file kept")
            << Damage([](const QString &store, const QString &) { runSql(store, "DELETE FROM keys"); })
            << u"the users' file"_qs;
        QTest::newRow("digest deleted, generation present") << Damage([](const QString &store, const QString &) {
            runSql(store, "DELETE FROM entries WHERE name = 'UserTemplateSha256'");
        }) << u"\"UserTemplateSha256\" is missing"_qs;
        QTest::newRow("log side file unopenable")
            << Damage([](const QString &store, const QString &) { QVERIFY(QDir().mkdir(store + u"-wal"_qs)); })
            << u"unable to open"_qs;
        QTest::newRow("store file empty")
            << Damage([](const QString &store, const QString &) { writeFile(store, QByteArray()); })
            << u"the file is empty"_qs;
        QTest::newRow("store file no database")
            << Damage([](const QString &store, const QString &) { writeFile(store, QByteArray(70000, 'x')); })
            << u"not a database"_qs;
    }

    // Users stored but unreadable now are no first start: the reason is shown, nobody is
    // made or logged on, the stored users stay as they were, and the owner is released.
    void unreadableStoreIsNoFirstStart()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, reason);
        firstStart(FormOptions);
        if (QTest::currentTestFailed())
            return;
        const QString store = m_store->storePath();
        const QString file = m_store->path(u"users.bin"_qs);
        damage(store, file);
        const QByteArray stored = storedState(store);
        const QByteArray users = QFileInfo(file).isFile() && !QFileInfo(file).isSymLink() ? readFile(file) : QByteArray();

        ScriptedResponder responder;
        responder.answer(ModalResult::Ok);
        TgkSecurity &s = start(FormOptions);
        QCOMPARE(responder.promptTexts().size(), 1);
        const QString message = responder.promptTexts().constFirst();
        QVERIFY2(message.startsWith(u"The stored users cannot be read from ") && message.contains(reason), qPrintable(message));
        QVERIFY(!s.LoggedOn());
        QCOMPARE(s.UserTemplate().Count(), 0);
        QVERIFY(m_app->isTerminated());
        QVERIFY_THROWS_EXCEPTION(Exception, s.WriteUserTemplateIntoRegistry(std::string()));
        QCOMPARE(storedState(store), stored);
        if (!users.isEmpty())
            QCOMPARE(readFile(file), users);
    }

    void unwritableStoreLogsNobodyOn_data()
    {
        QTest::addColumn<bool>("usersStored");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        for (const bool usersStored : {true, false}) {
            const char *stored = usersStored ? "users stored" : "first start";
            QTest::addRow("%s, write lock held by another connection", stored)
                << usersStored << u"lock"_qs << u"database is locked"_qs;
            QTest::addRow("%s, shared-memory side file unwritable", stored)
                << usersStored << u"-shm"_qs << u"readonly database"_qs;
        }
    }

    // The store reads but refuses writes (another process holds the write lock beyond the
    // busy timeout, a side file cannot be written): the silent logon, of the remembered
    // user or of the built-in supervisor on a first start, is refused with the reason shown,
    // nobody is logged on, the owner is released and nothing is written.
    void unwritableStoreLogsNobodyOn()
    {
        QFETCH(bool, usersStored);
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        const TgkSecurityOptionSet options
            = FormOptions | gkSecurity::soStorePassword | gkSecurity::soSilentLogonTry;
        if (usersStored)
            firstStart(FormOptions | gkSecurity::soStorePassword);
        if (QTest::currentTestFailed())
            return;
        const QString store = m_store->storePath();
        const QString file = m_store->path(u"users.bin"_qs);
        UserStore::setBusyTimeout(0);
        const auto restore = qScopeGuard([] { UserStore::setBusyTimeout(10000); });
        sqlite3 *holder = nullptr;
        const auto close = qScopeGuard([&] { sqlite3_close(holder); });
        UserStore().createKey(u"\\Other"_qs); // makes the store file when there is none
        if (failure == u"lock") {
            QCOMPARE(sqlite3_open(QFile::encodeName(store).constData(), &holder), SQLITE_OK);
            QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            QVERIFY(QDir().mkdir(store + failure)); // opened by nobody
        }
        const QByteArray stored = storedState(store);
        const QByteArray users = readFile(file);

        ScriptedResponder responder;
        responder.answer(ModalResult::Ok);
        TgkSecurity &s = start(options);
        QCOMPARE(responder.promptTexts().size(), 1);
        const QString message = responder.promptTexts().constFirst();
        QVERIFY2(message.startsWith(u"The users cannot be stored in ") && message.contains(reason), qPrintable(message));
        QVERIFY(!s.LoggedOn());
        QVERIFY(m_app->isTerminated());
        QCOMPARE(storedState(store), stored);
        QCOMPARE(readFile(file), users);
    }

    void withoutAutomaticLogonNobodyIsLoggedOn()
    {
        ScriptedResponder responder; // fails the test on any dialog
        TgkSecurity &s = start(FormOptions & ~TgkSecurityOptionSet(gkSecurity::soAutoLogon));
        QVERIFY(!s.LoggedOn());
        QVERIFY(s.UserTemplate().GetUserNodeByUserName("Supervisor"));
        QCOMPARE(enabledButtons(), QList<bool>({false, false, false, false}));
    }

    void streamedTemplate_data()
    {
        QTest::addColumn<bool>("build");
        QTest::addColumn<QByteArray>("tree");

        TgkSecurityTemplate streamed;
        buildSecurityTemplate(streamed);
        QTest::newRow("kept without soForceBuildSecurityFromClients") << false << shape(streamed);
        QTest::newRow("replaced by the build") << true << BuiltTree;
    }

    void streamedTemplate()
    {
        QFETCH(bool, build);
        QFETCH(QByteArray, tree);
        TgkSecurityTemplate streamed;
        buildSecurityTemplate(streamed);
        const QByteArray stream = snapshot(streamed).toBase64();

        ScriptedResponder responder;
        TgkSecurityOptionSet options = FormOptions & ~TgkSecurityOptionSet(gkSecurity::soAutoLogon);
        options.setFlag(gkSecurity::soForceBuildSecurityFromClients, build);
        TgkSecurity &s = start(options, [&](QJsonObject &security, QJsonArray &) {
            security[u"binary"] = QJsonObject{{u"qnTree"_qs, QString::fromLatin1(stream)}};
        });
        QCOMPARE(shape(s.SecurityTemplate()), tree);
        QCOMPARE(s.SecurityTemplate().Images(), &s.Images());
        // The supervisor holds what the template held when he was made.
        QCOMPARE(s.UserTemplate().Count(), 3 + s.SecurityTemplate().Count() - 1);
    }

    void iconsShowWithDefaultOptions()
    {
        // Options left out of the form file are never written, so only the start-up gives
        // the security template its images.
        ScriptedResponder responder;
        responder.drive(logonDialog(u"Supervisor"_qs, std::nullopt));
        TgkSecurity &s = start(FormOptions, [](QJsonObject &security, QJsonArray &) {
            QJsonObject properties = security[u"properties"].toObject();
            properties.remove(u"Options"_qs);
            security[u"properties"] = properties;
        });
        QCOMPARE(s.Options().toInt(), gkSecurity::DefaultOptions);
        QCOMPARE(s.SecurityTemplate().Images(), &s.Images());
    }

    void designingReadsBuildsAndLogsOnNothing()
    {
        firstStart(FormOptions);
        if (QTest::currentTestFailed())
            return;

        ScriptedResponder responder;
        TgkSecurity &s = start(FormOptions, {}, FormFile::Mode::Designing);
        QCOMPARE(s.UserTemplate().Count(), 0);
        QVERIFY(s.LastUsers().isEmpty());
        QCOMPARE(s.SecurityTemplate().Count(), 0);
        QVERIFY(!s.LoggedOn());
    }

    void duplicateIdsReachTheFormsCreator()
    {
        ScriptedResponder responder;
        try {
            start(FormOptions, [](QJsonObject &, QJsonArray &actions) {
                QJsonObject action = actions[1].toObject();
                QJsonObject properties = action[u"properties"].toObject();
                properties[u"SecurityId"] = int(idNew);
                action[u"properties"] = properties;
                actions[1] = action;
            });
            QFAIL("the duplicate went unnoticed");
        } catch (const Exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), u"Duplicate Security ID Found. Cannot Continue. Please correct."_qs);
        }
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
