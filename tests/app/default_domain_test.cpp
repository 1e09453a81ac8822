// The two default-domain commands: the parameter text and the safety verdict.
#include <gtest/gtest.h>

#include <string>

#include "captured_output.h"
#include "default_domain.h"
#include "program_state.h"

namespace {

// Converts a copy, so the number passed in stays as it is whatever the conversion does to its
// object.
std::string hex(const longnumber& n) {
    longnumber c;
    c.copy_from(n, 0);
    wxString t;
    c.to_hex(t);
    return std::string(t.utf8_str());
}

TEST(DefaultDomain, ParameterTextHasSevenLabelledLines) {
    const ell_domain d;
    const std::string text(domain_parameters_text(d).utf8_str());
    // The expected values go through the same hex helper, so this comparison fixes the labels,
    // their order and the line breaks, but would not notice digits written in the wrong order.
    EXPECT_EQ(text, "Domain Name:   p256r1\nCurvePar A: " + hex(d.a) + "\nCurvePar B: " + hex(d.b) +
                        "\nPrime Module p: " + hex(d.p) + "\nGalois Group order q: " + hex(d.q) +
                        "\nStart with primitive Point X0: " + hex(d.G.x) + "\nand Y0: " + hex(d.G.y) + "\n");
    // brainpoolP256r1's prime, most significant digit first.
    EXPECT_NE(text.find("Prime Module p: a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377\n"),
              std::string::npos);
    EXPECT_EQ(domain_parameters_caption(), "The current default Domain Parameters are :");
}

TEST(DefaultDomain, ZeroCoefficientIsShownAsZero) {
    ell_domain d;
    d.a.set_zero();
    const std::string text(domain_parameters_text(d).utf8_str());
    // The line breaks on both sides make this match a whole line: an empty value or "00" would
    // fail.
    EXPECT_NE(text.find("\nCurvePar A: 0\n"), std::string::npos);
}

TEST(DefaultDomain, UnsoundDomainStopsBeforeTheMovTest) {
    ell_domain d;
    // Only two values of y fit the unchanged x on the curve, and 1234 is neither, so the base
    // point leaves the curve.
    d.G.y.from_hex("1234");
    // Must exist before the check runs, to catch what it prints.
    qvtest::CapturedOutput out;
    EXPECT_EQ(check_domain_safety(d), domain_safety::unsound);
    EXPECT_TRUE(out.has("Domain is not even sound!"));
    EXPECT_FALSE(out.has("Domain passed all Tests"));
    EXPECT_EQ(hex(d.G.y), "1234") << "the caller's domain is not touched";
}

TEST(DefaultDomain, BuiltInDomainPassesBothTests) {
    ell_domain d;
    qvtest::CapturedOutput out;
    EXPECT_EQ(check_domain_safety(d), domain_safety::passed);
    EXPECT_TRUE(out.has("Domain passed all Tests"));
}

}  // namespace
