#include "default_domain.h"

#include "curve.h"
#include "domain_soundness.h"
#include "messages.h"

namespace {

wxString hex_of(const longnumber& value) {
    longnumber copy;
    copy.copy_from(value, 0);
    wxString text;
    copy.to_hex(text);
    return text;
}

}  // namespace

wxString domain_parameters_caption() {
    return qv::tr("The current default Domain Parameters are :");
}

wxString domain_parameters_text(const ell_domain& domain) {
    const wxString nl = qv::tr("\n");
    wxString text;
    text << qv::tr("Domain Name:   ") << domain.name << nl;
    text << qv::tr("CurvePar A: ") << hex_of(domain.a) << nl;
    text << qv::tr("CurvePar B: ") << hex_of(domain.b) << nl;
    text << qv::tr("Prime Module p: ") << hex_of(domain.p) << nl;
    text << qv::tr("Galois Group order q: ") << hex_of(domain.q) << nl;
    text << qv::tr("Start with primitive Point X0: ") << hex_of(domain.G.x) << nl;
    text << qv::tr("and Y0: ") << hex_of(domain.G.y) << nl;
    return text;
}

domain_safety check_domain_safety(const ell_domain& domain) {
    ell_domain tested(domain);
    if (!test_domain_soundness(tested)) {
        show_timed_message(qv::tr("Domain is not even sound!"), 10);
        return domain_safety::unsound;
    }
    if (mov_condition_test(tested) != 0) {
        show_news(qv::tr("Domain passed all Tests"));
        return domain_safety::passed;
    }
    show_news(qv::tr("Domain seems sound\nbut failed crypto-strength test"));
    return domain_safety::weak;
}
