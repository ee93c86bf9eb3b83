/*
 * Tests the password verifiers that stand beside scrambled legacy captions: Make builds a salted
 * 40-byte verifier at the default cost, and Check accepts verifiers, legacy captions from TCripter
 * and the empty caption. NeedsRehash flags legacy captions and verifiers made at another cost.
 * Byte 1 of a verifier holds its cost, the pass count in the top three bits and a memory exponent
 * in the low five, and MaxCost bounds what IsVerifier accepts. initTestCase records the build's
 * cost before lowering the default to {1, 8}, and tests that raise the cost set {1, 8} back so
 * later tests run at the same cost.
 */
#include <Wardwright/exception.h>
#include <Wardwright/gkCript.h>
#include <Wardwright/gkPasswordVerifier.h>

#include <QTest>

#include <algorithm>
#include <bit>

using namespace Wardwright;

class TestPasswordVerifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Saved before the default is lowered, so costsAboveTheMaximumAreDamaged can compare
        // MaxCost with the build's own cost rather than the test cost.
        m_buildCost = TgkPasswordVerifier::DefaultCost();
        // The cheapest cost keeps the tests quick; the format does not depend on it.
        TgkPasswordVerifier::SetDefaultCost({1, 8});
    }

    void verifierHasFixedLayout()
    {
        const std::string v = TgkPasswordVerifier::Make("secret");
        // The length does not depend on the password or on the lowered cost.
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

        const auto verifier = [](const char *p) { return QByteArray::fromStdString(TgkPasswordVerifier::Make(p)); };
        const auto scrambled = [](const char *p) { return QByteArray::fromStdString(TCripter::Cript(p)); };
        const QByteArray forty(40, 'x');

        QTest::newRow("verifier, right password") << verifier("secret") << QByteArray("secret") << true;
        QTest::newRow("verifier, wrong password") << verifier("secret") << QByteArray("Secret") << false;
        QTest::newRow("verifier, empty typed") << verifier("secret") << QByteArray() << false;
        QTest::newRow("empty caption, empty typed") << QByteArray() << QByteArray() << true;
        QTest::newRow("empty caption, any typed") << QByteArray() << QByteArray("x") << false;
        QTest::newRow("legacy, right password") << scrambled("old pass") << QByteArray("old pass") << true;
        QTest::newRow("legacy, wrong password") << scrambled("old pass") << QByteArray("old pasS") << false;
        // A 40-byte password is as long as a verifier; the 41-byte rows show that Check weighs the
        // whole typed text, so neither its first 40 bytes nor a changed last byte match.
        QTest::newRow("verifier of 40 bytes") << verifier(forty.constData()) << forty << true;
        QTest::newRow("verifier of 41 bytes") << verifier((forty + "y").constData()) << forty + "y" << true;
        QTest::newRow("41 bytes, the first 40 typed") << verifier((forty + "y").constData()) << forty << false;
        QTest::newRow("41 bytes, another last byte") << verifier((forty + "y").constData()) << forty + "z" << false;
        const QByteArray longest(int(TgkPasswordVerifier::MaxPasswordLength), 'l');
        QTest::newRow("the longest password") << verifier(longest.constData()) << longest << true;
        QTest::newRow("one byte beyond the longest") << verifier(longest.constData()) << longest + "l" << false;
        // A legacy caption matches only its full decoded text, so one extra typed byte fails.
        QTest::newRow("41 bytes against legacy 40") << scrambled(forty.constData()) << forty + "y" << false;

        // A scrambled password that happens to start like a verifier of a valid cost.
        const QByteArray lookalike = QByteArray("\x01\x23", 2) + QByteArray(38, 'v');
        const QByteArray lookalikePassword = QByteArray::fromStdString(TCripter::Decript(lookalike.toStdString()));
        // The row expects Check to accept the decoded password even though the caption opens like
        // a verifier of a valid cost, so such a stored legacy password stays usable.
        QTest::newRow("legacy that reads as a verifier") << lookalike << lookalikePassword << true;
        QTest::newRow("legacy that reads as a verifier, wrong password")
            << lookalike << lookalikePassword.left(39) + "?" << false;
    }

    void check()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, typed);
        QFETCH(bool, matches);
        QCOMPARE(TgkPasswordVerifier::Check(stored.toStdString(), typed.toStdString()), matches);
    }

    void passwordsBeyondTheLongestHaveNoVerifier()
    {
        const std::string tooLong(TgkPasswordVerifier::MaxPasswordLength + 1, 'l');
        QVERIFY_THROWS_EXCEPTION(Exception, TgkPasswordVerifier::Make(tooLong));
        QCOMPARE(TgkPasswordVerifier::Refusal(QString::fromStdString(tooLong)),
                 u"A password cannot be longer than 1024 bytes"_qs);
        // ä takes two bytes in UTF-8, so 512 of them make exactly 1024 bytes and 513 make 1026;
        // the limit counts encoded bytes, not characters.
        QCOMPARE(TgkPasswordVerifier::Refusal(QString(512, u'ä')), QString());
        QCOMPARE(TgkPasswordVerifier::Refusal(QString(513, u'ä')), u"A password cannot be longer than 1024 bytes"_qs);
        // A lone high surrogate has no UTF-8 form, while the emoji below is a valid surrogate pair
        // and passes.
        QCOMPARE(TgkPasswordVerifier::Refusal(u"a"_qs + QChar(0xD800)), u"A password must be valid Unicode text"_qs);
        QCOMPARE(TgkPasswordVerifier::Refusal(u"😀"_qs), QString());
    }

    // A crafted cost byte asking for more than twice the build's passes or memory makes no
    // verifier: checking it would take seconds and gigabytes.
    void costsAboveTheMaximumAreDamaged()
    {
        const TgkPasswordVerifier::Cost max = TgkPasswordVerifier::MaxCost();
        // The pass count is capped at 7, the most the three high bits of the cost byte can hold.
        QCOMPARE(max.opsLimit, std::min(2 * m_buildCost.opsLimit, 7u));
        QCOMPARE(max.memLimitKiB, 2 * m_buildCost.memLimitKiB);
        std::string crafted = TgkPasswordVerifier::Make("secret");
        // std::bit_width(n - 1) is the smallest exponent whose power of two reaches n: a maximum
        // of 16 KiB gives bit_width(15) = 4, and 2^4 = 16.
        const unsigned log2Mem = unsigned(std::bit_width(max.memLimitKiB - 1));
        crafted[1] = char((1 << 5) | log2Mem);
        QVERIFY(TgkPasswordVerifier::IsVerifier(crafted));
        // One exponent higher doubles the memory past the maximum, so the same verifier is no
        // longer accepted and cannot be checked.
        crafted[1] = char((1 << 5) | (log2Mem + 1));
        QVERIFY(!TgkPasswordVerifier::IsVerifier(crafted));
        QVERIFY(!TgkPasswordVerifier::Check(crafted, "secret"));
        // Once the maximum is 7, no larger count fits in the byte, so this case is only tried
        // below it.
        if (max.opsLimit < 7) {
            crafted[1] = char(((max.opsLimit + 1) << 5) | 3);
            QVERIFY(!TgkPasswordVerifier::IsVerifier(crafted));
        }
        // The default may not exceed the maximum either, so Make never writes a verifier that
        // IsVerifier would refuse.
        QVERIFY_THROWS_EXCEPTION(Exception, TgkPasswordVerifier::SetDefaultCost({1, 2 * max.memLimitKiB}));
    }

    // What an unknown user name is checked against: a verifier of the cost in force that no
    // password matches.
    void dummyVerifierHasTheCurrentCost()
    {
        const std::string dummy = TgkPasswordVerifier::Dummy();
        QVERIFY(TgkPasswordVerifier::IsVerifier(dummy));
        QVERIFY(!TgkPasswordVerifier::NeedsRehash(dummy));
        QVERIFY(!TgkPasswordVerifier::Check(dummy, ""));
        TgkPasswordVerifier::SetDefaultCost({2, 16});
        // Dummy follows the cost in force at each call, so after the change it still needs no
        // rehash.
        QVERIFY(!TgkPasswordVerifier::NeedsRehash(TgkPasswordVerifier::Dummy()));
        TgkPasswordVerifier::SetDefaultCost({1, 8});
    }

    void verifierStaysCheckableAfterCostChange()
    {
        const std::string old = TgkPasswordVerifier::Make("secret");
        QVERIFY(!TgkPasswordVerifier::NeedsRehash(old));
        TgkPasswordVerifier::SetDefaultCost({2, 16});
        // Raising the default flags the old verifier for rehash, yet Check still accepts it at the
        // cost it was made with.
        QVERIFY(TgkPasswordVerifier::NeedsRehash(old));
        QVERIFY(TgkPasswordVerifier::Check(old, "secret"));
        TgkPasswordVerifier::SetDefaultCost({1, 8});
    }

    void legacyAndEmptyCaptions()
    {
        QVERIFY(TgkPasswordVerifier::NeedsRehash(TCripter::Cript("old")));
        // An empty caption is left as it is; per the check rows it matches only an empty typed
        // password.
        QVERIFY(!TgkPasswordVerifier::NeedsRehash(""));
        // A scrambled text of printable characters never looks like a verifier.
        QVERIFY(!TgkPasswordVerifier::IsVerifier(TCripter::Cript(std::string(40, 'a'))));
    }

    void invalidCostIsRefused()
    {
        // Zero passes is refused, and eight passes would not fit the three bits the cost byte
        // gives the pass count.
        QVERIFY_THROWS_EXCEPTION(std::exception, TgkPasswordVerifier::SetDefaultCost({0, 8}));
        QVERIFY_THROWS_EXCEPTION(std::exception, TgkPasswordVerifier::SetDefaultCost({1, 1000}));
        QVERIFY_THROWS_EXCEPTION(std::exception, TgkPasswordVerifier::SetDefaultCost({8, 8}));
    }

private:
    TgkPasswordVerifier::Cost m_buildCost{};
};

QTEST_GUILESS_MAIN(TestPasswordVerifier)
#include "tst_passwordverifier.moc"
