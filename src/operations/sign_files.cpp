// Signing one file or many.
#include "sign_files.h"

#include "ecc_state.h"
#include "ephemeral_key.h"
#include "precalc_worker.h"
#include "sign.h"
#include "signature_file.h"

#include <wx/filename.h>

// Three cases count as a placeholder: a scalar with no length, the start-up scalar, and the scalar
// that a default-constructed ell_privkey holds. The length test comes first, so an empty number is
// settled before the comparisons.
bool is_placeholder_key(const ell_privkey& key) {
    if (key.d.current_len() == 0) return true;
    longnumber start_up;
    start_up.set_int(placeholder_privkey_scalar);
    const ell_privkey disarmed;
    return longnumber::compare(key.d, start_up) == 0 || longnumber::compare(key.d, disarmed.d) == 0;
}

namespace {

// The checks that come before any signing: a real key, a known domain, and
// names the verifier can read back.
sign_outcome check_signer(const ell_privkey& key, ell_domain& signing_domain, const wxString& hash_name) {
    // The order matters: the name test below reads signing_domain.name, which is right for this
    // key only after the lookup has matched it or filled it in.
    if (is_placeholder_key(key)) return sign_outcome::no_key;
    if (!(signing_domain.name == key.domain_name) && known_domains.find(signing_domain, key.domain_name) < 0)
        return sign_outcome::unknown_domain;
    // No signature exists yet, so the number one stands in for r and s. It fits the widths easily,
    // which leaves the two names to decide the result.
    longnumber one;
    one.set_int(1);
    if (!signature_fields_readable(signing_domain.name, one, one, hash_name)) return sign_outcome::unreadable_fields;
    return sign_outcome::signed_file;
}

// The failed case breaks out to the last return, so a value outside the enumerators also ends as
// write_failed and cannot pass for success.
sign_outcome outcome_of(signature_write_result w) {
    switch (w) {
        case signature_write_result::written: return sign_outcome::signed_file;
        case signature_write_result::unreadable_fields: return sign_outcome::unreadable_fields;
        case signature_write_result::write_failed: break;
    }
    return sign_outcome::write_failed;
}

// The pointer leads into the caller's own sign_choice, which must outlive the signing call and is
// shortened in place: a word of 130 characters keeps its first 100. Null means that no word was
// chosen.
wxString* word_of(sign_choice& choice) {
    if (!choice.with_word) return nullptr;
    // Cut here once, so that the signing routine never has to.
    if (choice.determinate.length() > 100) choice.determinate = choice.determinate.Left(100);
    return &choice.determinate;
}

// Which refusal of the system stopped the worker.
sign_notice start_failure(const precalc_worker& worker) {
    return worker.last_start() == thread_start::not_run ? sign_notice::worker_run_failed
                                                        : sign_notice::worker_start_failed;
}

}  // namespace

sign_outcome sign_document(const ell_privkey& key, ell_domain& signing_domain, const wxString& document,
                           const sign_choice& choice_in, precalc_worker* worker,
                           const std::function<bool()>& overwrite, const std::function<void(sign_notice)>& notice) {
    // A private copy, because word_of may shorten the determinate word and the caller's choice is
    // const.
    sign_choice choice(choice_in);
    const sign_outcome checked = check_signer(key, signing_domain, choice.hash_name);
    if (checked != sign_outcome::signed_file) return checked;
    if (!wxFileName::FileExists(document)) return sign_outcome::document_missing;
    auto tell = [&](sign_notice n) {
        if (notice) notice(n);
    };

    longnumber r, s;
    s.lock_in_memory();
    // The signature file records this variable as it stands after the signing call, not
    // choice.hash_name.
    wxString hash_name = choice.hash_name;
    sign_result made = sign_result::failed;
    if (choice.deterministic) {
        made = ell_sign_file(document, signing_domain, key.d, r, s, hash_name, true, true, word_of(choice));
    } else if (!worker) {
        made = ell_sign_file(document, signing_domain, key.d, r, s, hash_name, true, false, nullptr);
    } else {
        if (!worker->registered()) {
            // A failed start does not end the operation. The caller then gets two notices, the
            // cause first and no_worker_running after it, and signing goes on with the record.
            if (!worker->start(signing_domain)) tell(start_failure(*worker));
            tell(sign_notice::no_worker_running);
        }
        // The worker has to be finished before its record is touched, since its thread fills the
        // same values that are read here.
        worker->stop();
        ephemeral_key& values = worker->record();
        if (values.empty) tell(sign_notice::values_already_used);
        made = values.sign_file(document, signing_domain, key.d, r, s, hash_name);
        // Marked as spent before the result is looked at, so a failed signing uses the values up
        // as well. Two signatures made with the same k would reveal the private key.
        values.empty = 1;
    }
    if (made != sign_result::done) return sign_outcome::signing_failed;

    // The question comes after signing, and a missing callback counts as a refusal. Once the
    // answer is yes, the write below can use its default of replacing the file.
    if (wxFileName::Exists(signature_path_for(document)) && !(overwrite && overwrite()))
        return sign_outcome::kept_existing;
    const sign_outcome written = outcome_of(write_signature_file(document, signing_domain.name, r, s, hash_name));
    // A restart that fails gives a notice but leaves the outcome as it is, because the signature
    // file is already written.
    if (written == sign_outcome::signed_file && worker && !choice.deterministic && !worker->start(signing_domain))
        tell(start_failure(*worker));
    return written;
}

sign_many_report sign_documents(const ell_privkey& key, ell_domain& signing_domain,
                                const std::vector<wxString>& documents, const sign_choice& choice_in,
                                qv::ExistingFile existing, const std::function<void(std::size_t)>& before_each,
                                const std::function<void(std::size_t, sign_outcome)>& after_each) {
    sign_many_report report;
    sign_choice choice(choice_in);
    // The key and names are the same for the whole run, so they are checked once. A refusal
    // returns with outcomes empty and both counts zero; it can also be unreadable_fields.
    report.refused = check_signer(key, signing_domain, choice.hash_name);
    if (report.refused != sign_outcome::signed_file) return report;
    wxString* word = word_of(choice);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (before_each) before_each(i);
        const wxString& document = documents[i];
        sign_outcome outcome = sign_outcome::document_missing;
        if (wxFileName::FileExists(document)) {
            longnumber r, s;
            s.lock_in_memory();
            // Copied afresh for each document, so that nothing done to the name during one signing
            // can carry over to the next.
            wxString hash_name = choice.hash_name;
            if (ell_sign_file(document, signing_domain, key.d, r, s, hash_name, false, choice.deterministic,
                              word) != sign_result::done)
                outcome = sign_outcome::signing_failed;
            else
                outcome = outcome_of(
                    write_signature_file(document, signing_domain.name, r, s, hash_name, existing));
        }
        // Each pass adds one outcome and raises one count, so the two counts add up to
        // outcomes.size(). With three documents of which the second has vanished, signed_count is
        // 2 and failed_count is 1.
        report.outcomes.push_back(outcome);
        if (outcome == sign_outcome::signed_file)
            ++report.signed_count;
        else
            ++report.failed_count;
        if (after_each) after_each(i, outcome);
    }
    return report;
}
