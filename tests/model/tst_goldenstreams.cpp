#include <Wardwright/gkSecurityTemplate.h>
#include "templatefixtures.h"

#include <QFile>
#include <QTest>

#include <cstring>

using namespace Wardwright;
using namespace Fixtures;

namespace {

constexpr int RecordSize = 180;
constexpr int GroupOffset = 98;

// A user as a stored user template must give it back. The rights are those of the
// security template of buildSecurityTemplate: IDs 1 to 4.
struct StoredUser
{
    QByteArray name;
    TPredefinedGroup group;
    QByteArray password;
    QList<int> granted;
};
using StoredUsers = QList<StoredUser>;

QByteArray readGolden(const QString &name)
{
    QFile file(QStringLiteral(WARDWRIGHT_TEST_DATA "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The stored user-template streams of tests/data, one of each version the reader accepts
// (see tests/data/README.txt). A change of the stream format shows here as a file that
// no longer reads, or that the current writer no longer gives back.
class TestGoldenStreams : public QObject
{
    Q_OBJECT

private slots:
    void storedStreamReads_data();
    void storedStreamReads();
};

void TestGoldenStreams::storedStreamReads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("version");
    QTest::addColumn<StoredUsers>("users");

    QTest::newRow("version 2") << u"usertemplate-v2.bin"_qs << 2
                               << StoredUsers{{"Supervisor", pgSupervisor, "sv-2", {1, 2, 3, 4}},
                                              {"Ann", pgPowerUsers, "ann-2", {1, 3}},
                                              {"Bob", pgUsers, "", {1, 2, 3}}};
    // Version 1 is read as written, groups included.
    QTest::newRow("version 1") << u"usertemplate-v1.bin"_qs << 1
                               << StoredUsers{{"Supervisor", pgSupervisor, "sv-1", {1, 2, 3, 4}},
                                              {"Carol", pgSupervisors, "carol-1", {1, 3, 4}},
                                              {"Dan", pgUsers, "dan-1", {4}}};
    // Version 0 has no groups: the user named "Supervisor", in that letter case, is the
    // built-in supervisor, every other user an ordinary one.
    QTest::newRow("version 0") << u"usertemplate-v0.bin"_qs << 0
                               << StoredUsers{{"Supervisor", pgSupervisor, "sv-0", {1, 2, 3, 4}},
                                              {"supervisor", pgUsers, "", {1}},
                                              {"Eve", pgUsers, "eve-0", {2, 3}}};
}

void TestGoldenStreams::storedStreamReads()
{
    QFETCH(QString, file);
    QFETCH(int, version);
    QFETCH(StoredUsers, users);

    const QByteArray stored = readGolden(file);
    QVERIFY2(!stored.isEmpty(), qPrintable(file));
    TgkSecurityTemplate t;
    t.LoadFromStreamSecurity(std::string_view(stored.constData(), size_t(stored.size())));
    QCOMPARE(t.StreamHeader()[0], version);

    QCOMPARE(t.rootCount(), users.size());
    for (int i = 0; i < users.size(); ++i) {
        const StoredUser &expected = users.at(i);
        const TTreeNode *user = t.rootAt(i);
        QCOMPARE(bytes(std::string(user->Text())), expected.name);
        QCOMPARE(t.GetNodeTypePredefinedGroup(user), expected.group);
        QCOMPARE(bytes(t.GetPasswordFromUserTreeNode(user)), expected.password);
        QList<int> granted;
        for (int id = 1; id <= 4; ++id) {
            if (t.CheckIdForUserNode(user, id))
                granted << id;
        }
        QCOMPARE(granted, expected.granted);
    }

    // Written again it is the stream of the current version: the file's bytes, under the
    // header of version 2 and, from version 0, with the users' groups filled in.
    QByteArray expected = stored;
    expected[0] = char(2);
    if (version == 0) {
        for (int i = 0; i < t.Count(); ++i) {
            if (t.Item(i)->Level() == 0) {
                const auto group = std::uint16_t(t.GetNodeTypePredefinedGroup(t.Item(i)));
                std::memcpy(expected.data() + 20 + RecordSize * i + GroupOffset, &group, 2);
            }
        }
    }
    QCOMPARE(snapshot(t), expected);
}

QTEST_APPLESS_MAIN(TestGoldenStreams)
#include "tst_goldenstreams.moc"
