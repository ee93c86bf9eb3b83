/*
 * Implements the wardwright-admin command line. runCommandLine picks a Command from a static table
 * by its first argument, parses the shared options together with the command's own, and chooses
 * the StoreMode: a central store with --server, a users' file when --file names one or the
 * per-user store records one, otherwise the per-user store itself. The command's function then
 * runs with a Context. Every command that changes users goes through changeUsers and
 * writeRecorded, which read the users with their generation, change them, check them, and write
 * them as one new generation with audit records of the difference. Bad command lines throw
 * std::invalid_argument; refusals and library errors go to standard error and give a different
 * exit code.
 */
#include "commands.h"

#include "centralstoremode.h"
#include "localstoremode.h"
#include "passwordinput.h"
#include "userschecks.h"
#include "usersedit.h"
#include "usersfilemode.h"
#include "usersformat.h"

#include <Wardwright/audittrailmodel.h>
#include <Wardwright/exception.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurity.h>
#include <Wardwright/gkSecurityTemplate.h>
#include <Wardwright/storedusers_p.h>
#include <Wardwright/userchanges_p.h>
#include <Wardwright/userstore.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace Wardwright {
namespace Admin {

namespace {

// What a command is given: its parsed options and the store it works on.
struct Context
{
    // Already parsed by runCommandLine, holding the shared options and this command's options.
    QCommandLineParser &parser;
    // Built once per run; each command reads and writes the users only through it.
    StoreMode &mode;
    // Set by --json, which every command accepts because it is one of the shared options.
    bool json = false;
};

struct Command
{
    // Matched exactly against the first argument by findCommand.
    QString name;
    // The one-line text shown in the command list of overview.
    QString summary;
    // Printed in the manual after the shared options.
    QString synopsis; // after "wardwright-admin <name>"
    // Wrapped by indented into the DESCRIPTION section of the manual.
    QString description;
    // Added to the parser after the shared options, so only these extra options are accepted for
    // the command.
    QList<QCommandLineOption> options;
    // Returns the exit code; problems are reported by throwing, and runCommandLine maps the
    // exception type to an exit code.
    std::function<int(Context &)> run;
};

// Used as the program name in usage text, error prefixes and as the actor of the audit records the
// tool writes.
const QString Program = u"wardwright-admin"_qs;

const QCommandLineOption StoreOption({u"store"_qs}, u"The per-user store file (default: the standard location)."_qs,
                                     u"FILE"_qs);
const QCommandLineOption KeyOption({u"key"_qs}, u"The application's UserTemplateRegistryKeyName (default: the "
                                                 "component's default key)."_qs,
                                   u"KEY"_qs);
const QCommandLineOption FileOption({u"file"_qs}, u"The users' file of an application that saves users in a file "
                                                   "(default: the file the store records, if any)."_qs,
                                    u"FILE"_qs);
const QCommandLineOption ServerOption({u"server"_qs}, u"The central store: a libpq connection string or URI (its "
                                                       "password from ~/.pgpass, a service file or PGPASSWORD)."_qs,
                                      u"CONNINFO"_qs);
const QCommandLineOption JsonOption({u"json"_qs}, u"Write the result as JSON, for scripts."_qs);
const QCommandLineOption HelpOption({u"h"_qs, u"help"_qs}, u"Show this help."_qs);
const QCommandLineOption UserOption({u"user"_qs}, u"The user's name."_qs, u"NAME"_qs);
const QCommandLineOption GroupOption({u"group"_qs}, u"users, power-users or supervisors."_qs, u"GROUP"_qs);
const QCommandLineOption FormatOption({u"format"_qs}, u"stream, tree or json (default: json)."_qs, u"FORMAT"_qs);
const QCommandLineOption OutputOption({u"output"_qs}, u"Write to FILE instead of standard output."_qs, u"FILE"_qs);
const QCommandLineOption GenerationOption({u"generation"_qs},
                                          u"The generation the users were exported at; the import is refused "
                                          "when the store holds another one."_qs,
                                          u"N"_qs);
const QCommandLineOption ForceOption({u"force"_qs}, u"Replace the stored users whatever their generation."_qs);
const QCommandLineOption MustChangeOption({u"must-change"_qs},
                                          u"The user must change the password at his next logon."_qs);
const QCommandLineOption ApplyOption({u"apply"_qs}, u"Write the chosen copy back (without it, only show)."_qs);
const QCommandLineOption FromOption({u"from"_qs}, u"The copy to write back: file, staged, value or last-copy."_qs,
                                    u"NAME"_qs);
const QCommandLineOption ToOption({u"to"_qs}, u"store, file or central: the mode to copy the users to."_qs, u"MODE"_qs);
const QCommandLineOption ToStoreOption({u"to-store"_qs}, u"The target store file (default: the source store)."_qs,
                                       u"FILE"_qs);
const QCommandLineOption ToKeyOption({u"to-key"_qs}, u"The target key (default: the source key)."_qs, u"KEY"_qs);
const QCommandLineOption ToFileOption({u"to-file"_qs}, u"The target users' file (with --to file)."_qs, u"FILE"_qs);
const QCommandLineOption ToServerOption({u"to-server"_qs}, u"The target central store (with --to central)."_qs,
                                        u"CONNINFO"_qs);

const QCommandLineOption SinceOption({u"since"_qs}, u"Records at or after TIME."_qs, u"TIME"_qs);
const QCommandLineOption UntilOption({u"until"_qs}, u"Records before TIME."_qs, u"TIME"_qs);
const QCommandLineOption ActorOption({u"actor"_qs}, u"Records of what NAME did."_qs, u"NAME"_qs);
const QCommandLineOption TargetOption({u"target"_qs}, u"Records of what was done to NAME (a user or a command)."_qs,
                                      u"NAME"_qs);
const QCommandLineOption KindOption({u"kind"_qs}, u"Records of one kind, such as \"right granted\"."_qs, u"KIND"_qs);
const QCommandLineOption TextOption({u"text"_qs}, u"Records whose actor, kind, target or detail holds TEXT."_qs,
                                    u"TEXT"_qs);
// Shares the name "format" with FormatOption; the two never meet because no command adds both.
const QCommandLineOption AuditFormatOption({u"format"_qs}, u"text, csv or json (default: text)."_qs, u"FORMAT"_qs);
const QCommandLineOption BeforeOption({u"before"_qs}, u"Remove the records stored before TIME."_qs, u"TIME"_qs);
const QCommandLineOption SignedOffByOption({u"signed-off-by"_qs},
                                           u"Who answers for the removal; the marker record names him."_qs, u"NAME"_qs);

// Appended to the overview and to every command's manual.
const QString ExitStatus = u"EXIT STATUS\n"
                           "    0  done; every check holds\n"
                           "    1  refused, or a check failed; the reason is on standard error\n"
                           "    2  the command line is wrong\n"_qs;

void print(const QString &text)
{
    // Adds no newline; the callers supply their own.
    std::fputs(text.toUtf8().constData(), stdout);
}

void printJson(const QJsonObject &object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

void printError(const QString &text)
{
    // Every error line carries the program name and ends with a newline, for example
    // "wardwright-admin: no users are stored yet".
    std::fprintf(stderr, "%s: %s\n", qPrintable(Program), text.toUtf8().constData());
}

// The users as the application reads them; a store the application refuses, or one
// that holds nothing yet, is refused here too.
StoredState requireUsers(StoreMode &mode)
{
    // Only the library's Exception is turned into a refusal, and that refusal points to verify and
    // recover; other errors pass through unchanged.
    std::optional<StoredState> state;
    try {
        state = mode.read();
    } catch (const Exception &e) {
        throw Refusal{QStringLiteral("the application cannot read the stored users: %1 (see \"%2 verify\" and \"%2 "
                                     "recover\")")
                          .arg(QString::fromUtf8(e.what()), Program)};
    }
    if (!state)
        throw Refusal{u"no users are stored yet"_qs};
    return std::move(*state);
}

// Refuses users that fail a check of verify.
void requireSound(const TgkSecurityTemplate &users)
{
    // The first failing check ends the loop, and its name and detail become the reason for the
    // refusal.
    for (const Check &check : checkUsers(users)) {
        if (!check.ok)
            throw Refusal{QStringLiteral("%1: %2").arg(check.name, check.detail)};
    }
}

QByteArray streamOf(TgkSecurityTemplate &users)
{
    // The bytes of the template stream, used both for writing and for comparing two sets of users
    // byte for byte.
    return QByteArray::fromStdString(users.SaveToStreamSecurity());
}

void reportWritten(Context &context, qint32 generation)
{
    if (context.json)
        printJson({{u"store"_qs, context.mode.name()}, {u"generation"_qs, generation}});
    else
        print(QStringLiteral("stored as generation %1 in %2\n").arg(generation).arg(context.mode.name()));
}

// Stores after as one new generation with the audit records of what changed from before,
// the tool as the actor and the OS account beside it.
qint32 writeRecorded(StoreMode &mode, const TgkSecurityTemplate &before, TgkSecurityTemplate &after,
                     std::optional<qint32> basedOn, const std::optional<PasswordReset> &reset = std::nullopt)
{
    // The audit records are computed from before and after, with the mode's key and the tool's
    // name as the actor, so the users and their records are written together.
    return mode.write(streamOf(after), basedOn, changesBetween(before, after, mode.key(), Program), reset);
}

// The users the application reads from mode now; none when it reads none or refuses them.
std::unique_ptr<TgkSecurityTemplate> usersNow(StoreMode &mode)
{
    // Any read error or empty store gives an empty template, so the audit records of a replacing
    // write are taken against no users at all.
    try {
        if (std::optional<StoredState> state = mode.read())
            return std::move(state->users);
    } catch (const Exception &) {
    }
    return std::make_unique<TgkSecurityTemplate>();
}

// Reads the users, changes them, checks them and stores them as one new generation,
// refused when another writer stored users meanwhile.
int changeUsers(Context &context, const std::function<void(TgkSecurityTemplate &)> &change,
                const std::optional<PasswordReset> &reset = std::nullopt)
{
    // Fails with a refusal when nothing is stored or the store cannot be read, before any change
    // is made.
    StoredState state = requireUsers(context.mode);
    TgkSecurityTemplate before;
    // The unchanged copy is needed afterwards to compute the audit records of what changed.
    before.Assign(*state.users);
    // An exception from the change itself leaves before anything is written.
    change(*state.users);
    requireSound(*state.users);
    // The generation that was read becomes the one the write is based on, so the write is refused
    // if another writer stored in between.
    reportWritten(context, writeRecorded(context.mode, before, *state.users, state.generation, reset));
    return ExitOk;
}

QString requiredValue(Context &context, const QCommandLineOption &option)
{
    const QString value = context.parser.value(option);
    // An option that was given with an empty value counts as missing; the error names the option's
    // last name, for example "--user is required".
    if (value.isEmpty())
        throw std::invalid_argument("--" + option.names().constLast().toStdString() + " is required");
    return value;
}

QString absolute(const QString &path)
{
    // An empty path stays empty, so callers can still tell that the option was not given.
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// --- The commands ------------------------------------------------------------------

int listUsers(Context &context)
{
    StoredState state = requireUsers(context.mode);
    const TgkSecurityTemplate &users = *state.users;
    // With --user, only that user's rights are listed, and the list of users is skipped.
    if (context.parser.isSet(UserOption)) {
        const QString name = context.parser.value(UserOption);
        const QList<UserRight> rights = rightsOfUser(requireUser(users, name));
        QJsonArray rows;
        QString text;
        for (const UserRight &right : rights) {
            rows.append(QJsonObject{{u"id"_qs, right.id}, {u"caption"_qs, right.caption}, {u"granted"_qs, right.granted}});
            text += QStringLiteral("%1\t%2\t%3\n").arg(right.id).arg(right.caption, right.granted ? u"Yes"_qs : u"No"_qs);
        }
        if (context.json)
            printJson({{u"user"_qs, name}, {u"rights"_qs, rows}});
        else
            print(text);
        return ExitOk;
    }
    QJsonArray rows;
    QString text;
    for (int i = 0; i < users.rootCount(); ++i) {
        const TTreeNode *user = users.rootAt(i);
        const std::string_view name = user->Text();
        const QString shown = QString::fromUtf8(name.data(), qsizetype(name.size()));
        // A user node without children is shown with the password kind "none" instead of asking
        // the template for a password.
        const QString kind = user->HasChildren() ? passwordKindName(passwordKind(users.GetPasswordFromUserTreeNode(user)))
                                                 : u"none"_qs;
        rows.append(QJsonObject{{u"name"_qs, shown}, {u"group"_qs, groupOfUser(user)}, {u"password"_qs, kind}});
        text += QStringLiteral("%1\t%2\t%3\n").arg(shown, groupOfUser(user), kind);
    }
    if (context.json)
        printJson({{u"generation"_qs, state.generation}, {u"users"_qs, rows}});
    else
        print(text);
    return ExitOk;
}

int verifyStore(Context &context)
{
    const QList<Check> checks = context.mode.verify();
    bool ok = true;
    QJsonArray rows;
    QString text;
    for (const Check &check : checks) {
        // A single failed check makes the result false, but every check is still printed.
        ok = ok && check.ok;
        rows.append(QJsonObject{{u"check"_qs, check.name}, {u"ok"_qs, check.ok}, {u"detail"_qs, check.detail}});
        text += QStringLiteral("%1  %2: %3\n").arg(check.ok ? u"ok    "_qs : u"FAILED"_qs, check.name, check.detail);
    }
    if (context.json)
        printJson({{u"store"_qs, context.mode.name()}, {u"ok"_qs, ok}, {u"checks"_qs, rows}});
    else
        print(text);
    if (!ok)
        printError(QStringLiteral("%1: the application refuses or loses part of what is stored").arg(context.mode.name()));
    // The exit code follows the checks, so scripts can act on it without reading the output.
    return ok ? ExitOk : ExitRefused;
}

// Writes through write to the file --output names, or to standard output. A file cut
// short is not left behind, and it is as private as the store: an export holds verifiers.
void writeOutput(Context &context, const std::function<bool(QIODevice &)> &write)
{
    // Without --output, the data goes to standard output through a QFile wrapped around stdout.
    if (!context.parser.isSet(OutputOption)) {
        QFile output;
        // Each step runs only if the one before succeeded, so the error string belongs to the step
        // that failed.
        if (!output.open(stdout, QIODevice::WriteOnly) || !write(output) || !output.flush())
            throw Exception("standard output: " + output.errorString().toStdString());
        return;
    }
    QSaveFile output(context.parser.value(OutputOption));
    // The temporary file is restricted to its owner before any data goes into it, and a QSaveFile
    // that is never committed leaves no file behind.
    if (!output.open(QIODevice::WriteOnly) || ::fchmod(output.handle(), 0600) != 0 || !write(output) || !output.commit())
        throw Exception(output.fileName().toStdString() + ": " + output.errorString().toStdString());
}

std::optional<UsersFormat> formatOption(Context &context)
{
    // JSON is the default when --format is absent; an unknown name makes usersFormat return
    // nothing.
    const QString name = context.parser.isSet(FormatOption) ? context.parser.value(FormatOption) : u"json"_qs;
    const std::optional<UsersFormat> format = usersFormat(name);
    if (!format)
        throw std::invalid_argument("--format is stream, tree or json");
    return format;
}

int exportUsers(Context &context)
{
    const UsersFormat format = *formatOption(context);
    StoredState state = requireUsers(context.mode);
    const QByteArray data = exportUsers(*state.users, format, state.generation);
    // The write counts as failed unless every byte of the data was written.
    writeOutput(context, [&](QIODevice &device) { return device.write(data) == data.size(); });
    return ExitOk;
}

int importUsers(Context &context)
{
    const QStringList positional = context.parser.positionalArguments();
    // Exactly one positional argument is accepted: a path, or "-" for standard input.
    if (positional.size() != 1)
        throw std::invalid_argument("import takes one file (\"-\" for standard input)");
    const UsersFormat format = *formatOption(context);
    QFile input;
    const bool fromStdin = positional.front() == u"-";
    // For a named file, the comma expression first sets the file name and then opens the file.
    if (fromStdin ? !input.open(stdin, QIODevice::ReadOnly)
                  : (input.setFileName(positional.front()), !input.open(QIODevice::ReadOnly)))
        throw Refusal{QStringLiteral("%1: %2").arg(positional.front(), input.errorString())};
    std::optional<qint32> generation;
    std::unique_ptr<TgkSecurityTemplate> users;
    try {
        // A JSON document may set generation from its contents; a stream leaves it empty.
        users = importUsers(input.readAll(), format, &generation);
    } catch (const Exception &e) {
        throw Refusal{QStringLiteral("%1: %2").arg(positional.front(), QString::fromUtf8(e.what()))};
    }
    // The imported users are checked as verify checks them before anything is written.
    requireSound(*users);
    // When --generation is given, it overrides the generation named by the document.
    if (context.parser.isSet(GenerationOption)) {
        bool number = false;
        generation = context.parser.value(GenerationOption).toInt(&number);
        if (!number)
            throw std::invalid_argument("--generation takes a number");
    }
    // --force clears the generation, so the write replaces whatever is stored; without --force,
    // some generation is required.
    if (context.parser.isSet(ForceOption))
        generation.reset();
    else if (!generation)
        throw Refusal{u"the users to import name no generation: give the one they were exported at with "
                      "--generation, or replace whatever is stored with --force"_qs};
    // The audit records are computed against the users stored now, or against no users when they
    // cannot be read.
    reportWritten(context, writeRecorded(context.mode, *usersNow(context.mode), *users, generation));
    return ExitOk;
}

// grant and revoke: every RIGHT named on the command line, in one write.
int changeRights(Context &context, bool granted)
{
    const QString name = requiredValue(context, UserOption);
    const QStringList rights = context.parser.positionalArguments();
    // At least one RIGHT must be named; every right named is set inside one change, so all of them
    // are written together or none is.
    if (rights.isEmpty())
        throw std::invalid_argument("name at least one right");
    return changeUsers(context, [&](TgkSecurityTemplate &users) {
        for (const QString &right : rights)
            setRight(users, name, right, granted);
    });
}

int resetPassword(Context &context)
{
    const QString name = requiredValue(context, UserOption);
    // The user must exist before a password is asked for.
    requireUser(*requireUsers(context.mode).users, name);
    const QString password = readNewPassword(name);
    if (password.isEmpty())
        throw Refusal{u"the new password is empty"_qs};
    // A non-empty text from Refusal is the reason the password is rejected.
    if (const QString refusal = TgkPasswordVerifier::Refusal(password); !refusal.isEmpty())
        throw Refusal{refusal};
    // The verifier is computed once, outside the change, so the change only places it on the
    // user's node.
    const std::string verifier = TgkPasswordVerifier::Make(password.toStdString());
    // changeUsers reads the users again, so the write is based on the generation of that second
    // read.
    return changeUsers(context, [&](TgkSecurityTemplate &users) { setPasswordVerifier(users, name, verifier); },
                       PasswordReset{name, context.parser.isSet(MustChangeOption)});
}

int recoverUsers(Context &context)
{
    // Only what the application refuses to read needs a copy written back; damage it
    // reads past (the last users, a remembered credential) its next logon writes anew,
    // and a damaged verifier wants reset-password.
    bool refused = false;
    // Only an Exception from read counts as the application refusing the store; an empty store
    // does not.
    try {
        context.mode.read();
    } catch (const Exception &) {
        refused = true;
    }
    // verify still runs when the store is readable, so a failing check can be shown even when
    // nothing needs recovering.
    const QList<Check> checks = context.mode.verify();
    const auto failed = std::find_if(checks.cbegin(), checks.cend(), [](const Check &check) { return !check.ok; });
    // Copies are looked for only when the store is refused, so a readable store never has a copy
    // written back.
    std::vector<Candidate> candidates = refused ? context.mode.recoveryCandidates() : std::vector<Candidate>();
    QJsonArray rows;
    QString text = u"The application reads the stored users: nothing to recover.\n"_qs;
    // When the store is refused, the reason shown is the detail of the first failed check, or
    // nothing if every check passed.
    if (refused)
        text = QStringLiteral("The application refuses %1: %2\nCopies found:\n")
                   .arg(context.mode.name(), failed != checks.cend() ? failed->detail : QString());
    else if (failed != checks.cend())
        text += QStringLiteral("verify reports %1: %2\n").arg(failed->name, failed->detail);
    for (const Candidate &candidate : candidates) {
        rows.append(QJsonObject{{u"name"_qs, candidate.name}, {u"where"_qs, candidate.where}, {u"state"_qs, candidate.state}});
        text += QStringLiteral("  %1\t%2\t%3\n").arg(candidate.name, candidate.where, candidate.state);
    }
    QJsonObject result{{u"store"_qs, context.mode.name()}, {u"refused"_qs, refused}, {u"copies"_qs, rows}};
    // Without --apply, or when nothing is refused, the command only reports what it found and
    // exits with success.
    if (!refused || !context.parser.isSet(ApplyOption)) {
        if (context.json)
            printJson(result);
        else
            print(text);
        return ExitOk;
    }

    // Never guesses: with several readable copies the administrator names one.
    std::vector<Candidate *> readable;
    for (Candidate &candidate : candidates) {
        // A copy is a choice only if it could be read, and, when --from is given, only if it has
        // that name.
        if (candidate.users && (!context.parser.isSet(FromOption) || candidate.name == context.parser.value(FromOption)))
            readable.push_back(&candidate);
    }
    if (readable.empty())
        throw Refusal{context.parser.isSet(FromOption)
                          ? QStringLiteral("the copy \"%1\" cannot be read").arg(context.parser.value(FromOption))
                          : u"no copy of the users can be read; import an export instead"_qs};
    if (readable.size() > 1)
        throw Refusal{u"several copies can be read; choose one with --from"_qs};
    Candidate &chosen = *readable.front();
    requireSound(*chosen.users);
    // The time stamp is in UTC and sortable, for example 20261201T083000Z, and it names the files
    // set aside.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_qs);
    // The damaged bytes are kept aside before the write replaces them.
    const QStringList aside = context.mode.setDamageAside(stamp);
    // No generation is given, so the write replaces what is stored; the damaged state cannot be
    // compared by generation.
    const qint32 generation = writeRecorded(context.mode, *usersNow(context.mode), *chosen.users, std::nullopt);
    result[u"applied"_qs] = chosen.name;
    result[u"keptAside"_qs] = QJsonArray::fromStringList(aside);
    result[u"generation"_qs] = generation;
    if (context.json) {
        printJson(result);
    } else {
        print(text);
        print(QStringLiteral("Wrote the copy \"%1\" back as generation %2.\n").arg(chosen.name).arg(generation));
        for (const QString &file : aside)
            print(QStringLiteral("The damaged bytes are kept in %1.\n").arg(file));
    }
    return ExitOk;
}

// A time of the command line in ISO 8601; without an offset, UTC.
QDateTime timeOption(Context &context, const QCommandLineOption &option)
{
    // An unset option gives an invalid QDateTime, which callers treat as "not given".
    if (!context.parser.isSet(option))
        return {};
    QDateTime time = QDateTime::fromString(context.parser.value(option), Qt::ISODateWithMs);
    if (!time.isValid())
        throw std::invalid_argument("--" + option.names().constFirst().toStdString()
                                    + " takes a time in ISO 8601, such as 2026-12-01 or 2026-12-01T08:30:00Z");
    // A time without an offset keeps its clock reading but is taken as UTC, so 2026-12-01T08:30:00
    // means 08:30 UTC.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

int showAuditTrail(Context &context)
{
    // Text filters that are not given are empty strings.
    const AuditFilter filter{timeOption(context, SinceOption),       timeOption(context, UntilOption),
                             context.parser.value(ActorOption),      context.parser.value(TargetOption),
                             context.parser.value(KindOption),       context.parser.value(TextOption)};
    const QString format = context.parser.isSet(AuditFormatOption) ? context.parser.value(AuditFormatOption) : u"text"_qs;
    if (format != u"text" && format != u"csv" && format != u"json")
        throw std::invalid_argument("--format is text, csv or json");
    AuditTrailModel trail(context.mode.auditTrail());
    trail.setFilter(filter);
    if (format == u"csv") {
        // CSV is written by the model itself, so this format skips the loop that fetches rows.
        writeOutput(context, [&](QIODevice &device) { return trail.writeCsv(device); });
        return ExitOk;
    }
    // The newest first, as the Security Log shows them.
    QJsonArray rows;
    QByteArray text;
    // The model delivers rows in batches, so everything is fetched before rowCount is relied on.
    while (trail.canFetchMore(QModelIndex()))
        trail.fetchMore(QModelIndex());
    for (int row = 0; row < trail.rowCount(); ++row) {
        const AuditRecord &record = trail.record(row);
        const QString time = record.when.toString(Qt::ISODateWithMs);
        if (format == u"json")
            rows.append(QJsonObject{{u"sequence"_qs, record.sequence}, {u"time"_qs, time}, {u"zone"_qs, record.zone},
                                    {u"workstation"_qs, record.host}, {u"account"_qs, record.account},
                                    {u"actor"_qs, record.actor}, {u"kind"_qs, record.kind},
                                    {u"target"_qs, record.target}, {u"detail"_qs, record.detail}});
        else
            text += QStringList{time, record.host, record.account, record.actor, record.kind, record.target,
                                record.detail}
                        .join(u'\t')
                        .toUtf8()
                    + '\n';
    }
    if (format == u"json")
        text = QJsonDocument(QJsonObject{{u"store"_qs, context.mode.name()}, {u"records"_qs, rows}}).toJson();
    writeOutput(context, [&](QIODevice &device) { return device.write(text) == text.size(); });
    return ExitOk;
}

int retainAuditTrail(Context &context)
{
    const QDateTime before = timeOption(context, BeforeOption);
    // timeOption gives an invalid time when --before is absent, so this is the check that the
    // option is required.
    if (!before.isValid())
        throw std::invalid_argument("--before is required");
    const QString signedOffBy = requiredValue(context, SignedOffByOption);
    // Returns how many records were removed; the trail object lives only for this call.
    const qint64 removed = context.mode.auditTrail()->removeBefore(before, signedOffBy);
    if (context.json)
        printJson({{u"store"_qs, context.mode.name()}, {u"removed"_qs, removed}});
    else
        print(QStringLiteral("removed %1 records stored before %2 from %3%4\n")
                  .arg(removed)
                  .arg(before.toString(Qt::ISODate), context.mode.name(),
                       removed ? u"; a marker record signed off by "_qs + signedOffBy + u" says so"_qs : QString()));
    return ExitOk;
}

int migrateUsers(Context &context)
{
    const QString to = requiredValue(context, ToOption);
    if (to != u"store" && to != u"file" && to != u"central")
        throw std::invalid_argument("--to is store, file or central");
    // The default is the default location, which runCommandLine has already set to the source
    // store, so the target is the same store unless --to-store names another.
    const QString storePath = context.parser.isSet(ToStoreOption) ? absolute(context.parser.value(ToStoreOption))
                                                                  : UserStore::defaultLocation();
    // The key is taken from --to-key, then --key, then the component's default key.
    const QString key = context.parser.isSet(ToKeyOption) ? context.parser.value(ToKeyOption)
                      : context.parser.isSet(KeyOption)   ? context.parser.value(KeyOption)
                                                          : TgkSecurity::DefaultRegistryKeyName;
    std::unique_ptr<StoreMode> target;
    if (to == u"file")
        target = std::make_unique<UsersFileMode>(storePath, key, absolute(requiredValue(context, ToFileOption)));
    else if (to == u"central")
        target = std::make_unique<CentralStoreMode>(requiredValue(context, ToServerOption), key);
    else
        target = std::make_unique<LocalStoreMode>(storePath, key);
    StoredState state = requireUsers(context.mode);
    requireSound(*state.users);
    // The write does not check a generation, so it replaces whatever the target held, and its
    // audit records are taken against that content.
    const qint32 generation = writeRecorded(*target, *usersNow(*target), *state.users, std::nullopt);
    // The source stream, kept for comparison with what the target gives back.
    const QByteArray stream = streamOf(*state.users);
    // What the target holds now is read back as the application would read it.
    const std::optional<StoredState> copied = target->read();
    // A failed read-back is reported only after the target has already been written.
    if (!copied || streamOf(*copied->users) != stream)
        throw Exception("the users read back from " + target->name().toStdString() + " differ from those copied");
    if (context.json)
        printJson({{u"from"_qs, context.mode.name()}, {u"to"_qs, target->name()}, {u"generation"_qs, generation}});
    else
        print(QStringLiteral("copied %1 users from %2 to %3 (generation %4)\n")
                  .arg(state.users->rootCount())
                  .arg(context.mode.name(), target->name())
                  .arg(generation));
    return ExitOk;
}

// --- The command table, help and dispatch ------------------------------------------

const QList<Command> &commands()
{
    // Built on the first call and kept; its order is the order of the command list in overview.
    static const QList<Command> table{
        {u"list"_qs, u"show the stored users"_qs, u"[--user NAME]"_qs,
         u"Lists the users with their group and the kind of password stored (verifier, scrambled: the legacy "
         "form, empty). With --user, lists that user's rights as ID, caption and Yes or No. No password or "
         "verifier is ever printed."_qs,
         {UserOption}, listUsers},
        {u"verify"_qs, u"check the stored users as the application reads them"_qs, QString(),
         u"Reads everything the application reads at start-up and says, for each check, ok or the reason: the "
         "store opens; the size, digest (users' file) and generation of the user template; the template stream "
         "parses; the last users and the remembered credential are whole; no text holds a control character; "
         "user names are valid and unique; every password node holds the empty password, a scrambled one or a "
         "well-formed verifier within the cost limit. Writes nothing, except that, like the application, it "
         "moves into place a users' file staged by a write that was committed but interrupted."_qs,
         {}, verifyStore},
        {u"export"_qs, u"write the stored users out"_qs, u"[--format stream|tree|json] [--output FILE]"_qs,
         u"Writes the users as the template stream (byte for byte), as its tree text (for reading), or as a JSON "
         "document of format \"wardwright-users\" version 1: {\"format\", \"version\", \"generation\", \"nodes\": "
         "[{\"level\", \"text\", \"record\" (the 180-byte node record, base64)}]} in pre-order. The export holds "
         "the password verifiers (and any legacy scrambled password): keep it as private as the store."_qs,
         {FormatOption, OutputOption}, exportUsers},
        {u"import"_qs, u"replace the stored users"_qs, u"FILE|- [--format stream|json] [--generation N] [--force]"_qs,
         u"Reads users exported before, checks them as verify does, and replaces the stored users with them in one "
         "write, as a new generation. The write is refused when the store holds another generation than the one "
         "the users were exported at (the JSON document names it; --generation names it for a stream), unless "
         "--force."_qs,
         {FormatOption, GenerationOption, ForceOption}, importUsers},
        {u"add-user"_qs, u"add a user"_qs, u"--user NAME [--group GROUP]"_qs,
         u"Adds a user with the empty password and no right granted, in the group users unless --group names "
         "another. Set a password with reset-password."_qs,
         {UserOption, GroupOption},
         [](Context &c) {
             const QString name = requiredValue(c, UserOption);
             // A new user goes into the group users unless --group names another.
             const QString group = c.parser.isSet(GroupOption) ? c.parser.value(GroupOption) : u"users"_qs;
             return changeUsers(c, [&](TgkSecurityTemplate &users) { addUser(users, name, group); });
         }},
        {u"remove-user"_qs, u"remove a user"_qs, u"--user NAME"_qs,
         u"Removes a user with his rights. The built-in supervisor cannot be removed."_qs,
         {UserOption},
         [](Context &c) {
             const QString name = requiredValue(c, UserOption);
             return changeUsers(c, [&](TgkSecurityTemplate &users) { removeUser(users, name); });
         }},
        {u"set-group"_qs, u"move a user to another group"_qs, u"--user NAME --group GROUP"_qs,
         u"Moves a user to the group users, power-users or supervisors. The built-in supervisor stays."_qs,
         {UserOption, GroupOption},
         [](Context &c) {
             const QString name = requiredValue(c, UserOption);
             const QString group = requiredValue(c, GroupOption);
             return changeUsers(c, [&](TgkSecurityTemplate &users) { setGroup(users, name, group); });
         }},
        {u"grant"_qs, u"grant rights"_qs, u"--user NAME RIGHT..."_qs,
         u"Grants each RIGHT, a Security ID or the caption of one right, to the user."_qs,
         {UserOption},
         [](Context &c) { return changeRights(c, true); }},
        {u"revoke"_qs, u"revoke rights"_qs, u"--user NAME RIGHT..."_qs,
         u"Revokes each RIGHT, a Security ID or the caption of one right, from the user."_qs,
         {UserOption},
         [](Context &c) { return changeRights(c, false); }},
        {u"reset-password"_qs, u"set a new password"_qs, u"--user NAME [--must-change]"_qs,
         u"Reads the new password from standard input: twice and without echo from a terminal, once (the first "
         "line) from a pipe or file. Stores a fresh verifier, in the same write ends a lock of the user after "
         "failed logons, and with --must-change makes him change the password at his next logon. The password "
         "itself is never stored or printed."_qs,
         {UserOption, MustChangeOption}, resetPassword},
        {u"recover"_qs, u"bring back users the application refuses"_qs, u"[--apply [--from NAME]]"_qs,
         u"Shows what can still be read of a store the application refuses: the users' file, the file staged by "
         "an interrupted write, the value in the store; for a central store, the last copy of its rows that "
         "applications with soLogonFromLastCopy keep in the OS account's folder (the folder of --store). With "
         "--apply, keeps the damaged bytes in a file named after the time (\"<file>.damaged-<UTC time>\"; for a "
         "central store its rows as JSON, \"central-store-rows.damaged-<UTC time>.json\" in that folder) and "
         "writes the chosen copy back as a new generation. When more than one copy can be read, --from must name "
         "the one to take."_qs,
         {ApplyOption, FromOption}, recoverUsers},
        {u"migrate"_qs, u"copy the users to another mode"_qs,
         u"--to store|file|central [--to-file FILE] [--to-server CONNINFO] [--to-store FILE] [--to-key KEY]"_qs,
         u"Copies the users to the store itself (--to store), to a users' file (--to file --to-file FILE) or to a "
         "central store (--to central --to-server CONNINFO), in the same store and key unless --to-store or "
         "--to-key name others, and reads them back to verify the copy. A copy to another key, store or server "
         "leaves the source untouched; within one key of one store, the target mode's write replaces the other "
         "mode's values, as the application does when it changes mode, and the application must then be set "
         "to the new mode. The last users and remembered credentials stay in the per-user store: a central "
         "store keeps users and rights only."_qs,
         {ToOption, ToFileOption, ToServerOption, ToStoreOption, ToKeyOption}, migrateUsers},
        {u"audit"_qs, u"show or export the audit trail"_qs,
         u"[--since TIME] [--until TIME] [--actor NAME] [--target NAME] [--kind KIND] [--text TEXT] "
         "[--format text|csv|json] [--output FILE]"_qs,
         u"Shows the records of the audit trail that the applications of the key keep where their users are (the "
         "per-user store, or the central store), the newest first: the time in UTC, the workstation, the OS "
         "account, the user who acted, the kind, whom or what it concerned and the detail. The options filter "
         "as the Security Log does; TIME is ISO 8601, UTC unless it names an offset. csv writes RFC 4180 in "
         "UTF-8 with the workstation's time zone beside the time. The changes this tool stores are recorded "
         "too, with wardwright-admin as the one who acted. \"verify\" checks the chain."_qs,
         {SinceOption, UntilOption, ActorOption, TargetOption, KindOption, TextOption, AuditFormatOption, OutputOption},
         showAuditTrail},
        {u"audit-retain"_qs, u"remove old records of the audit trail"_qs, u"--before TIME --signed-off-by NAME"_qs,
         u"The retention step: removes the records stored before TIME and adds a marker record, signed off by "
         "NAME, that states how many went and the hash the chain goes on from, so that verify still checks the "
         "rest and the gap stays visible. In a central store only the owner of the trail's table (the "
         "administrator's role, not the applications') may take it."_qs,
         {BeforeOption, SignedOffByOption}, retainAuditTrail},
    };
    return table;
}

const Command *findCommand(const QString &name)
{
    // Exact, case-sensitive match; an unknown name gives nullptr.
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QString overview()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [OPTIONS]\n\n"
                                  "Lists, checks, repairs, exports, imports and moves the users that Wardwright "
                                  "applications store.\n\nCommands:\n")
                       .arg(Program);
    for (const Command &command : commands())
        text += QStringLiteral("  %1%2\n").arg(command.name, -16).arg(command.summary);
    text += QStringLiteral("\n\"%1 COMMAND --help\" describes a command.\n\n").arg(Program) + ExitStatus;
    return text;
}

// Wraps text at 76 columns, indented by four spaces.
QString indented(const QString &text)
{
    QString out = u"    "_qs;
    int column = 4;
    for (const QString &word : text.split(u' ')) {
        // A word that would pass column 76 starts a new line unless the line is still empty. For
        // example, at column 70 a word of 8 letters moves to the next line, while a word longer
        // than 72 letters stays alone on its line.
        if (column + word.size() > 76 && column > 4) {
            out += u"\n    "_qs;
            column = 4;
        } else if (column > 4) {
            out += u' ';
            ++column;
        }
        out += word;
        column += int(word.size());
    }
    return out + u'\n';
}

QString manual(const Command &command, const QCommandLineParser &parser)
{
    QString options = parser.helpText();
    // Skips the heading and its newline, the 9 characters of "Options:\n", so only the option
    // lines remain.
    options = options.mid(options.indexOf(u"Options:"_qs) + 9);
    const int arguments = int(options.indexOf(u"\nArguments:"_qs));
    // The Arguments section is cut off, keeping the newline that ends the last option.
    if (arguments >= 0)
        options.truncate(arguments + 1);
    return QStringLiteral("NAME\n    %1 %2 - %3\n\nSYNOPSIS\n    %1 %2 [--store FILE | --file FILE | --server "
                          "CONNINFO] [--key KEY] [--json] %4\n\nDESCRIPTION\n%5\nOPTIONS\n%6\n%7\nWHO MAY USE IT\n%8")
        .arg(Program, command.name, command.summary, command.synopsis, indented(command.description), options,
             ExitStatus,
             indented(u"Whoever can read and write the store file and the users' file of the OS account (file "
                      "permissions are the gate), or holds the database role of a central store. The tool takes "
                      "the same locks as the applications and may run while they run."_qs));
}

} // namespace

int runCommandLine(const QStringList &arguments)
{
    const QString name = arguments.value(1);
    // A missing command name prints the overview to standard error with the usage exit code;
    // "help" alone prints it to standard output with success.
    if (name.isEmpty() || name == u"help" || name == u"--help" || name == u"-h") {
        const Command *command = findCommand(arguments.value(2));
        if (!command) {
            (name.isEmpty() ? std::fputs(overview().toUtf8().constData(), stderr)
                            : std::fputs(overview().toUtf8().constData(), stdout));
            return name.isEmpty() ? ExitUsage : ExitOk;
        }
        // "help NAME" runs again as "NAME --help", so both print the same manual.
        return runCommandLine({arguments.value(0), command->name, u"--help"_qs});
    }
    const Command *command = findCommand(name);
    if (!command) {
        printError(QStringLiteral("unknown command \"%1\"; \"%2 help\" lists the commands").arg(name, Program));
        return ExitUsage;
    }

    QCommandLineParser parser;
    // Single-dash words count as long options, so -json works like --json, and -h matches the help
    // option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({StoreOption, KeyOption, FileOption, ServerOption, JsonOption, HelpOption});
    parser.addOptions(command->options);
    QStringList rest = arguments;
    // Removing the command name leaves only the command's own positional arguments, since the
    // parser takes the first entry as the program name.
    rest.removeAt(1);
    if (!parser.parse(rest)) {
        printError(QStringLiteral("%1: %2").arg(command->name, parser.errorText()));
        return ExitUsage;
    }
    if (parser.isSet(HelpOption)) {
        print(manual(*command, parser));
        return ExitOk;
    }

    const QString storePath = parser.isSet(StoreOption) ? absolute(parser.value(StoreOption)) : UserStore::defaultLocation();
    // Relative names of users' files mean the store's folder, as in the applications.
    UserStore::setDefaultLocation(storePath);
    const QString key = parser.isSet(KeyOption) ? parser.value(KeyOption) : TgkSecurity::DefaultRegistryKeyName;
    // Refused before any store is opened.
    if (parser.isSet(ServerOption) && parser.isSet(FileOption)) {
        printError(QStringLiteral("%1: --server names a store of its own; it goes without --file").arg(command->name));
        return ExitUsage;
    }
    std::unique_ptr<StoreMode> mode;
    try {
        QString fileSetting = absolute(parser.value(FileOption));
        if (parser.isSet(ServerOption)) {
            mode = std::make_unique<CentralStoreMode>(parser.value(ServerOption), key);
        } else {
            // Without --file, the users' file recorded in the store for this key is used, but only
            // if the store opens without error and the key is found.
            if (fileSetting.isEmpty() && QFileInfo::exists(storePath)) {
                UserStore store(storePath);
                if (store.errorString().isEmpty() && store.openKey(key) == UserStore::Presence::Found)
                    fileSetting = recordedFileName(store).value_or(QString());
            }
            if (fileSetting.isEmpty())
                mode = std::make_unique<LocalStoreMode>(storePath, key);
            else
                mode = std::make_unique<UsersFileMode>(storePath, key, fileSetting);
        }
    } catch (const Exception &e) {
        printError(QStringLiteral("the user store %1 (key %2): %3").arg(storePath, key, QString::fromUtf8(e.what())));
        return ExitRefused;
    }

    Context context{parser, *mode, parser.isSet(JsonOption)};
    try {
        return command->run(context);
    } catch (const std::invalid_argument &e) {
        printError(QStringLiteral("%1: %2").arg(command->name, QString::fromUtf8(e.what())));
        return ExitUsage;
    } catch (const Refusal &refusal) {
        // Refusals and any other errors are reported with the store's name and both give the
        // refused exit code.
        printError(QStringLiteral("%1: %2").arg(mode->name(), refusal.reason));
    } catch (const std::exception &e) {
        printError(QStringLiteral("%1: %2").arg(mode->name(), QString::fromUtf8(e.what())));
    }
    return ExitRefused;
}

} // namespace Admin
} // namespace Wardwright
