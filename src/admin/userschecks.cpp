/*
 * Runs read-only consistency checks over a user template and over an audit trail, each giving a
 * Check of name, ok flag and detail. checkUsers first scans every node for control characters. It
 * then walks the root nodes, which are the users, testing name validity, duplicate names, the
 * password-and-Rights layout and the kind of each password caption. Each Check keeps only its
 * first failure, and checks still passing get a summary detail at the end. passwordKindName labels
 * the kinds, and those labels key the per-kind counts.
 */
#include "userschecks.h"

#include "progress.h"

#include <Wardwright/audittrail.h>
#include <Wardwright/exception.h>
#include <Wardwright/gkPasswordVerifier.h>
#include <Wardwright/gkSecurityTemplate.h>

#include <QMap>
#include <QSet>

namespace Wardwright {
namespace Admin {

namespace {

bool holdsControlCharacter(std::string_view text)
{
    // Bytes below 0x20 and DEL count as control characters; bytes of 0x80 and up, as in multi-byte
    // UTF-8, pass because each char is read as unsigned.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

QString textOf(const TTreeNode *node)
{
    const std::string_view text = node->Text();
    // The size is passed explicitly, so the view needs no terminator.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

PasswordKind passwordKind(std::string_view caption)
{
    if (caption.empty())
        return PasswordKind::Empty;
    // This is tested before the length, so a valid verifier of Size bytes is a Verifier and never
    // a DamagedVerifier.
    if (TgkPasswordVerifier::IsVerifier(caption))
        return PasswordKind::Verifier;
    // A scrambled password is as long as the password; 40 bytes that are no verifier are
    // taken as a verifier that was damaged or asks for more than the cost limit, which
    // would only ever be checked as a scrambled password.
    return caption.size() == TgkPasswordVerifier::Size ? PasswordKind::DamagedVerifier : PasswordKind::Scrambled;
}

QString passwordKindName(PasswordKind kind)
{
    switch (kind) {
    case PasswordKind::Empty:
        return u"empty"_qs;
    case PasswordKind::Verifier:
        return u"verifier"_qs;
    case PasswordKind::Scrambled:
        return u"scrambled"_qs;
    case PasswordKind::DamagedVerifier:
        // DamagedVerifier falls through to the return after the switch, which also answers any
        // value outside the enumerators.
        break;
    }
    return u"damaged verifier"_qs;
}

QList<Check> checkUsers(const TgkSecurityTemplate &users)
{
    Check texts{u"texts"_qs, true, u"no control characters"_qs};
    Check names{u"user names"_qs, true, QString()};
    Check structure{u"users' structure"_qs, true, u"every user has a password node and a Rights node"_qs};
    Check passwords{u"password verifiers"_qs, true, QString()};
    // Only the first reason per check is kept: once ok is false, later failures leave the detail
    // as it is, so three bad users show only the first.
    const auto fail = [](Check &check, const QString &reason) {
        if (check.ok)
            check = {check.name, false, reason};
    };

    Progress progress(u"checking users"_qs, users.Count());
    // Every node is scanned, users and all their descendants; progress is reported at nodes 0,
    // 4096, 8192 and so on.
    for (int i = 0; i < users.Count(); ++i) {
        const TTreeNode *node = users.Item(i);
        if (holdsControlCharacter(node->Text()))
            fail(texts, QStringLiteral("node %1 (\"%2\") holds a control character").arg(i).arg(textOf(node)));
        if (i % 4096 == 0)
            progress.setValue(i);
    }

    // seen holds the raw name bytes, so duplicates are matched byte for byte; kinds counts users
    // per kind label, and QMap's key order sorts the summary alphabetically.
    QSet<QByteArray> seen;
    QMap<QString, int> kinds;
    for (int u = 0; u < users.rootCount(); ++u) {
        const TTreeNode *user = users.rootAt(u);
        const std::string_view name = user->Text();
        const QString shown = textOf(user);
        if (!TgkSecurityTemplate::IsValidUserName(name))
            fail(names, QStringLiteral("\"%1\": %2").arg(shown, QString::fromUtf8(TgkSecurityTemplate::InvalidUserName)));
        // The first occurrence is recorded and any later one fails; with a name stored three
        // times, only the second is reported, since fail keeps the first reason.
        if (!seen.contains(QByteArray(name.data(), qsizetype(name.size()))))
            seen.insert(QByteArray(name.data(), qsizetype(name.size())));
        else
            fail(names, QStringLiteral("\"%1\" is stored twice").arg(shown));
        // A user needs at least two children and a first child without children, its password
        // node; otherwise its password is not classified and it is left out of the kind counts.
        if (user->Count() < 2 || user->Item(0)->HasChildren()) {
            fail(structure, QStringLiteral("\"%1\" has no password node and Rights node").arg(shown));
            continue;
        }
        const PasswordKind kind = passwordKind(users.GetPasswordFromUserTreeNode(user));
        if (kind == PasswordKind::DamagedVerifier)
            fail(passwords, QStringLiteral("\"%1\" holds 40 bytes that are no verifier within the cost limit").arg(shown));
        // Damaged verifiers are counted too, though the check then shows the failure instead of
        // the counts.
        ++kinds[passwordKindName(kind)];
    }
    // Details are filled here only when no failure has replaced them; the count includes users
    // that failed the structure test.
    if (names.ok)
        names.detail = QStringLiteral("%1 users, each name valid and given once").arg(users.rootCount());
    if (passwords.ok) {
        QStringList counts;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            counts += QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        // For example, 3 verifiers and 1 empty give "1 empty, 3 verifier"; when no user reached
        // the password test, kinds is empty and "no users" is shown.
        passwords.detail = counts.isEmpty() ? u"no users"_qs : counts.join(u", "_qs);
    }
    return {texts, names, structure, passwords};
}

Check checkAuditTrail(const AuditTrail &trail)
{
    // An Exception from verify becomes a failed check carrying its message; a verdict that is not
    // ok carries its reason, and an ok one carries its record count.
    try {
        const AuditVerdict verdict = trail.verify();
        return {u"audit trail"_qs, verdict.ok,
                verdict.ok ? QStringLiteral("%1 records, chained").arg(verdict.records) : verdict.reason};
    } catch (const Exception &e) {
        return {u"audit trail"_qs, false, QString::fromUtf8(e.what())};
    }
}

} // namespace Admin
} // namespace Wardwright
