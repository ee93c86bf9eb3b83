/*
 * Tests a password verifier that turns a password into a fixed 40-byte salted verifier under a
 * settable default cost. Check accepts a typed password against a verifier, against an older
 * caption scrambled by TCripter, or against an empty caption. NeedsRehash flags scrambled captions
 * and verifiers made under an earlier cost. The default cost is global, so the test that raises it
 * sets it back to {1, 8}.
 */
#include <Wardwright/gkCript.h>
#include <Wardwright/gkPasswordVerifier.h>

#include <QTest>

using namespace Wardwright;

class TestPasswordVerifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The cheapest cost keeps the tests quick; the format does not depend on it.
        TgkPasswordVerifier::SetDefaultCost({1, 8});
    }

    void verifierHasFixedLayout()
    {
        const std::string v = TgkPasswordVerifier::Make("secret");
        // The verifier is always 40 bytes, and IsVerifier recognises it by its form.
        QCOMPARE(v.size(), size_t(40));
        QVERIFY(TgkPasswordVerifier::IsVerifier(v));
        // A fresh salt each time: the same password never gives the same verifier.
        QVERIFY(v != TgkPasswordVerifier::Make("secret"));
    }

    void check_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<bool>("matches");

        // These build stored captions of both kinds: a new verifier, or the scrambled form that
        // TCripter produces.
        const auto verifier = [](const char *p) { return QByteArray::fromStdString(TgkPasswordVerifier::Make(p)); };
        const auto scrambled = [](const char *p) { return QByteArray::fromStdString(TCripter::Cript(p)); };
        const QByteArray forty(40, 'x');

        QTest::newRow("verifier, right password") << verifier("secret") << QByteArray("secret") << true;
        QTest::newRow("verifier, wrong password") << verifier("secret") << QByteArray("Secret") << false;
        QTest::newRow("verifier, empty typed") << verifier("secret") << QByteArray() << false;
        // An empty stored caption matches only an empty typed password.
        QTest::newRow("empty caption, empty typed") << QByteArray() << QByteArray() << true;
        QTest::newRow("empty caption, any typed") << QByteArray() << QByteArray("x") << false;
        QTest::newRow("legacy, right password") << scrambled("old pass") << QByteArray("old pass") << true;
        QTest::newRow("legacy, wrong password") << scrambled("old pass") << QByteArray("old pasS") << false;
        // A 40-byte password matches its verifier, but 41 bytes never match, whether against a
        // verifier of the same 41 bytes or a scrambled 40-byte caption.
        QTest::newRow("verifier of 40 bytes") << verifier(forty.constData()) << forty << true;
        QTest::newRow("41 bytes never match") << verifier((forty + "y").constData()) << forty + "y" << false;
        QTest::newRow("41 bytes against legacy 40") << scrambled(forty.constData()) << forty + "y" << false;
    }

    void check()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, typed);
        QFETCH(bool, matches);
        QCOMPARE(TgkPasswordVerifier::Check(stored.toStdString(), typed.toStdString()), matches);
    }

    void adoptedLongPasswordKeepsFirstFortyBytes()
    {
        const std::string forty(40, 'p');
        // A verifier made from a longer password checks against its first 40 bytes alone.
        QVERIFY(TgkPasswordVerifier::Check(TgkPasswordVerifier::Make(forty + "tail"), forty));
    }

    void verifierStaysCheckableAfterCostChange()
    {
        const std::string old = TgkPasswordVerifier::Make("secret");
        QVERIFY(!TgkPasswordVerifier::NeedsRehash(old));
        // After the cost is raised, the old verifier needs rehashing, yet it still checks.
        TgkPasswordVerifier::SetDefaultCost({2, 16});
        QVERIFY(TgkPasswordVerifier::NeedsRehash(old));
        QVERIFY(TgkPasswordVerifier::Check(old, "secret"));
        // Sets the cheap cost again for the tests that follow.
        TgkPasswordVerifier::SetDefaultCost({1, 8});
    }

    void legacyAndEmptyCaptions()
    {
        QVERIFY(TgkPasswordVerifier::NeedsRehash(TCripter::Cript("old")));
        // An empty caption never needs rehashing.
        QVERIFY(!TgkPasswordVerifier::NeedsRehash(""));
        // A scrambled text of printable characters never looks like a verifier.
        QVERIFY(!TgkPasswordVerifier::IsVerifier(TCripter::Cript(std::string(40, 'a'))));
    }

    void invalidCostIsRefused()
    {
        // All three costs are refused with an exception, and none of them becomes the new default.
        QVERIFY_THROWS_EXCEPTION(std::exception, TgkPasswordVerifier::SetDefaultCost({0, 8}));
        QVERIFY_THROWS_EXCEPTION(std::exception, TgkPasswordVerifier::SetDefaultCost({1, 1000}));
        QVERIFY_THROWS_EXCEPTION(std::exception, TgkPasswordVerifier::SetDefaultCost({8, 8}));
    }
};

QTEST_GUILESS_MAIN(TestPasswordVerifier)
#include "tst_passwordverifier.moc"
