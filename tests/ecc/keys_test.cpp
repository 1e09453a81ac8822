// Private and public key records, and the check of public keys.
#include "ecc_state.h"
#include "ecc_test_util.h"
#include "keys.h"
#include "messages.h"

#include <gtest/gtest.h>

using namespace ecctest;

namespace {

TEST(PrivateKey, PlaceholderRecord) {
    ell_privkey k;
    EXPECT_EQ(hex(k.d), "07a3c91e4b2c6e8f05");
    EXPECT_EQ(k.key_id, "BSE");
    EXPECT_EQ(k.holder_name, "Zuz_Ore_Dozodez");
    EXPECT_EQ(k.domain_name, current_domain.name);
    EXPECT_EQ(k.A.infinity, 1);
    EXPECT_TRUE(k.d.is_locked());
}

TEST(PrivateKey, FromIntGivesTheMultipleOfG) {
    ell_domain D;
    ell_privkey one = ell_privkey::from_int(1, D, "1", "one");
    EXPECT_EQ(fmt(one.A), fmt(D.G));
    ell_privkey two = ell_privkey::from_int(2, D, "2", "two");
    ell_point G2(D.G), G(D.G);
    // Both operands equal G here, so the addition has to treat equal points as a doubling. That
    // gives 2G by a way other than from_int.
    ell_add(G2, G, D);
    EXPECT_EQ(fmt(two.A), fmt(G2));
    EXPECT_EQ(two.domain_name, "p256r1");
    EXPECT_EQ(two.key_id, "2");
    EXPECT_EQ(two.holder_name, "two");
    EXPECT_EQ(hex(two.d), "02");
    EXPECT_TRUE(two.d.is_locked());

    // The start-up key: the fixed scalar, its decimal text as id and name.
    EXPECT_EQ(current_privkey.key_id, std::to_string(placeholder_privkey_scalar));
    EXPECT_EQ(current_privkey.holder_name, current_privkey.key_id);
    EXPECT_EQ(current_privkey.A.infinity, 0);
}

TEST(PrivateKey, SetAssignAndMoveKeepTheScalarLockedAndLeaveNoCopyBehind) {
    ell_domain D;
    ell_privkey k = ell_privkey::from_int(5, D, "5", "five");
    // Kept because set replaces the scalar and the names but not the point. Afterwards k holds 5*G
    // beside an unrelated d, so a caller that needs a matching pair must renew A itself.
    ell_point before(k.A);
    longnumber d = num("123456789abcdef0123456789abcdef");
    EXPECT_EQ(k.set(d, "p256r1", "id7", "holder"), 1);
    EXPECT_EQ(fmt(k.A), fmt(before));   // A stays as it was
    EXPECT_EQ(hex(k.d), hex(d));
    EXPECT_EQ(k.key_id, "id7");
    EXPECT_TRUE(k.d.is_locked());

    ell_privkey c;
    EXPECT_EQ(c.assign(k), 1);
    EXPECT_EQ(hex(c.d), hex(d));
    EXPECT_EQ(c.holder_name, "holder");
    EXPECT_EQ(fmt(c.A), fmt(before));
    EXPECT_TRUE(c.d.is_locked());
    // Assigning a record to itself must not wipe the fields before they are copied.
    EXPECT_EQ(c.assign(c), 1);
    EXPECT_EQ(c.key_id, "id7");

    // A move has to do both halves: the new record holds the scalar in locked memory, and the
    // source scalar is zeroed.
    ell_privkey moved(std::move(c));
    EXPECT_EQ(hex(moved.d), hex(d));
    EXPECT_TRUE(moved.d.is_locked());
    EXPECT_TRUE(c.d.is_zero());   // NOLINT: the moved-from record keeps no copy

    ell_privkey target;
    // The target already owns a placeholder scalar, so move assignment replaces a live value,
    // unlike the move constructor above.
    target = std::move(moved);
    EXPECT_EQ(hex(target.d), hex(d));
    EXPECT_TRUE(moved.d.is_zero());   // NOLINT
}

TEST(PublicKey, PlaceholderAndCopies) {
    ell_pubkey p;
    EXPECT_EQ(p.domain_name, "empty");
    EXPECT_EQ(p.key_id, "Trivial");
    EXPECT_EQ(p.holder_name, "Do_not_use_this_Trivial_Key");
    // The public placeholder carries G, a finite point, where the private placeholder carries O.
    EXPECT_EQ(fmt(p.A), fmt(current_domain.G));

    ell_pubkey q = ell_pubkey::from_parts(current_domain.G, "p256r1", "k1", "Ann");
    // A null source is refused with 0 and the record stays as it was.
    EXPECT_EQ(p.assign(nullptr), 0);
    EXPECT_EQ(p.domain_name, "empty");
    EXPECT_EQ(p.assign(&q), 1);
    EXPECT_EQ(p.key_id, "k1");
    // Unlike the private record's set, this one replaces the point too. It takes even O without
    // complaint; refusing such a point is left to accept.
    EXPECT_EQ(p.set(ell_point(), "d", "k2", "Bob"), 1);
    EXPECT_EQ(p.A.infinity, 1);
    EXPECT_EQ(p.holder_name, "Bob");
}

TEST(PublicKey, AcceptChecksDomainNeutralElementAndCurve) {
    struct accept_case {
        const char* label;
        const char* domain_name;
        int point;   // 0: G of that domain, 1: G with y + 1, 2: O
        bool accepted;
        const char* message;
    };
    const accept_case cases[] = {
        {"placeholder domain", "empty", 0, false, "key domain unknown\n will not accept public key!"},
        {"current domain", "p256r1", 0, true, ""},
        {"listed domain", "stretchdom_253", 0, true, ""},
        {"off the curve", "p256r1", 1, false, "key is incompatible with own domain\n will not accept key!"},
        {"neutral element", "stretchdom_253", 2, false, "Public key is neutral elementn\n will not accept key!"},
    };
    ell_domain listed = builtin("stretchdom_253");
    // A domain other than the current one is found by name in this list, so the entry must be
    // there before accept runs.
    known_domains.add(&listed, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The name "empty" also gets the current domain's G, a valid point there, so only the
        // unknown name can cause that refusal.
        ell_domain D = std::string(c.domain_name) == "stretchdom_253" ? listed : current_domain;
        ell_point A(D.G);
        // With x kept, y + 1 solves the curve equation only if 2y + 1 is 0 mod p.
        if (c.point == 1) A.y.increment();
        if (c.point == 2) A = ell_point();
        ell_pubkey key(A, c.domain_name, "id", "name");
        bool result = false;
        std::string said = said_while([&] { result = key.accept(1); });
        EXPECT_EQ(result, c.accepted);
        if (*c.message) {
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        }
        // Argument 0 asks for the same check without the refusal text, argument 1 for the check
        // with it.
        std::string quiet = said_while([&] { key.accept(0); });
        EXPECT_EQ(quiet.find("will not accept"), std::string::npos);
    }

    // A name on both the current domain and a list entry: the current domain
    // decides. The list entry of that name here has another base point.
    ell_domain impostor = builtin("stretchdom_253");
    impostor.name = current_domain.name;
    known_domains.add(&impostor, 0);
    ell_pubkey onCurrent(current_domain.G, current_domain.name, "id", "name");
    EXPECT_TRUE(onCurrent.accept(0));
    // The list is shared by the whole program. Left in place, the impostor would answer to the
    // current domain's name in later tests.
    known_domains.clear();
}

}  // namespace
