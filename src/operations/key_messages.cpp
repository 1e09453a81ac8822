/*
 * Turns the outcomes of key operations into the texts the user sees. The functions named for an
 * operation only build and return a list; show_key_messages shows it from front to back, so the
 * order of the entries is the order on screen. Each entry carries a text and a number of seconds,
 * and a negative number sends it to show_news instead of show_timed_message. System error numbers
 * come in from the caller and are worked into the text by qv::with_cause.
 */
#include "key_messages.h"

#include <cerrno>

#include "key_files.h"
#include "messages.h"

namespace {

// The -1 is what show_key_messages tests for. This overload translates, so it must be given the
// plain literal, not a text that went through tr already.
key_message news(const char* text) { return {qv::tr(text), -1}; }
// For texts that are translated or put together already: no tr here, since a text with a path or
// an id in it could not be found as a whole among the translations.
key_message news(const wxString& text) { return {text, -1}; }
// `seconds` must not be negative, or the message would be shown as news.
key_message timed(const char* text, int seconds) { return {qv::tr(text), seconds}; }

// Shared by storing, both kinds of export and the import, so the same refusal reads the same in
// each.
const char* const unusable_entry_text =
    "The key ID, the name or the domain name cannot be stored:\nnone may be empty, hold a tab or a line break, or "
    "be longer than 200 characters.";
// Promises that the old files are still in force, so it belongs only to outcomes where the write
// left nothing behind.
const char* const nothing_changed_text = "The key files could not be written.\nEvery key file is as it was.";
const char* const private_id_text = "ID in use already for private key\nYou should try another Key ID!";
// Makes no promise that the files are unchanged, because here the change itself is still open.
const char* const write_pending_text =
    "The key files could not all be put in place; the next start finishes or undoes the change.";
// Here it is an earlier change that is open, and the import at hand wrote nothing.
const char* const held_back_text =
    "The key was not imported: the record of an earlier change is still in the secrets folder.\nNothing was "
    "changed; the next start finishes that change.";

// The key-name file whose read failed, named, with the cause.
key_message names_unreadable(const char* failed_file, int error) {
    // Compared as wxString, thus by content and not by pointer. A null name counts as the private
    // file.
    const bool public_names = failed_file && wxString(failed_file) == wxString(public_names_file);
    // The choice is made inside tr, so each sentence is looked up whole; the cause is added after
    // the translation.
    return {qv::with_cause(qv::tr(public_names ? "Could not read public key name file\naborting!"
                                               : "Could not read private key name file\naborting!"),
                           error),
            -1};
}
const char* const stored_text = "Private key securely stored\n in internal storage";
const char* const public_stored_text = "public key also file saved to \nprotected internal storage!";
const char* const unusual_stretch_text = "Warning!\n unusual stretcher ellipse.";
// Used for an import that went well under a changed id, and ahead of the refusal when id_exhausted
// is reported.
const char* const id_changed_text =
    "Warning:\nThis Private Key ID is already in store, Public Key ID is free.\nto ensure sanity, key ID was changed "
    "immediately.";

}  // namespace

void show_key_messages(const key_messages& messages) {
    for (const key_message& m : messages) {
        // Only the sign counts: 0 seconds would still go to show_timed_message.
        if (m.seconds < 0)
            show_news(m.text);
        else
            show_timed_message(m.text, m.seconds);
    }
}

key_messages new_key_messages(new_key_outcome outcome) {
    // Success gives an empty list, for which show_key_messages shows nothing. The switches here
    // have no default, so a compiler that warns about unhandled enumerators can point at a new
    // outcome; the return behind the switch covers a value outside the enumeration.
    switch (outcome) {
        case new_key_outcome::made: return {};
        case new_key_outcome::domain_too_wide: return {news(domain_too_wide_message())};
        case new_key_outcome::draw_failed: return {news("The random pool gave no usable key.\nNo key was made.")};
    }
    return {};
}

// `public_only` tells a lone public key from a key pair and changes the wording of several
// outcomes. `error` is used only by ids_unreadable and not_stored, the two that come from a file
// failure.
key_messages store_messages(store_outcome outcome, bool public_only, int error) {
    switch (outcome) {
        case store_outcome::stored:
            if (public_only) return {timed(public_stored_text, 2)};
            // A pair is told as two steps, the private part first; the second text is the one a
            // lone public key gets by itself.
            return {timed(stored_text, 3), timed(public_stored_text, 2)};
        case store_outcome::default_id:
        case store_outcome::default_name:
            // For a lone public key one text names both placeholders, so the two outcomes need no
            // telling apart; for a pair the message names the field that still holds its
            // placeholder.
            if (public_only)
                return {timed("Surely you don't want to save a key with ID \"ID?\"\nand Name \"NAME?\"\nPlease select "
                              "reasonable ID and Name!",
                              20)};
            if (outcome == store_outcome::default_id)
                return {timed("Surely you don't want to save a key with ID \"ID?...\" \nPlease select reasonable ID "
                              "and Name!",
                              20)};
            return {timed("Surely you don't want to save a key with Name \"NAME?...\" \nPlease fill in your true Name!",
                          20)};
        case store_outcome::unusable_entry: return {news(unusable_entry_text)};
        case store_outcome::private_id_used: return {timed(private_id_text, 20)};
        case store_outcome::public_id_used:
            // The lone key gets a short notice that it was not stored; for a pair the user is
            // asked to try another ID and the message stays longer, 20 seconds against 5.
            if (public_only) return {timed(" Public Key already in use for this ID!\nCannot store internally.", 5)};
            return {timed("ID in use already for publice key\nYou should try another Key ID!", 20)};
        case store_outcome::ids_unreadable:
            // The id was not checked, so nothing says it is taken.
            return {news(qv::with_cause(qv::tr(public_only ? "The public key was not stored: the key-name files could "
                                                             "not be read to check its ID.\nEvery key file is as it was."
                                                           : "The key pair was not stored: the key-name files could not "
                                                             "be read to check its ID.\nEvery key file is as it was."),
                                        error))};
        case store_outcome::not_stored: return {news(qv::with_cause(qv::tr(nothing_changed_text), error))};
    }
    return {};
}

key_messages export_messages(export_outcome outcome, const wxString& chosen, int error) {
    // `chosen` comes without the ending: "key1" is shown as "key1.ciph". Passing a name that has
    // the ending already would show it twice.
    const wxString target = chosen + qv::tr(".ciph");
    switch (outcome) {
        case export_outcome::exported:
            // The second entry is written out in braces because timed() takes and translates a
            // bare literal, while this text holds the path between two translated parts.
            return {timed("private key cipher created \nin selected directory!", 2),
                    {qv::tr("Secret key exported to \n\n") + target +
                         qv::tr("\n\n,a Akwcc_i9 encrypted file for transfer to other \ninstallation of quorvane"),
                     8}};
        case export_outcome::default_entry:
            return {timed("Surely you don't want to export a key with ID \"ID?\"\nand Name \"NAME?\"\nPlease select "
                          "reasonable ID and Name!",
                          20)};
        case export_outcome::unusable_entry: return {news(unusable_entry_text)};
        case export_outcome::empty_password:
            return {news("An empty password is refused:\nthe exported key could never be imported.")};
        case export_outcome::no_target: return {timed("cancelled\naborting.", 3)};
        case export_outcome::name_collision:
            return {news(qv::tr("Name collision for key cipher!\n") + target +
                         qv::tr(" already exixts.\nChose other name, aborting"))};
        case export_outcome::key_preparation_failed: return {news("error, key preparation failed")};
        // Both failures share one text, so any difference between them reaches the user only
        // through the cause.
        case export_outcome::encipher_failed:
        case export_outcome::write_failed:
            return {{qv::with_cause(qv::tr("Error!\nFailed to create ciph-file from components"), error), 20}};
    }
    return {};
}

// Two notes about the reading come first, whatever the outcome, so a guessed algorithm or an
// unusual stretch domain is told before the result it may explain. `into_store` separates an
// import that writes the key files from one whose key the user still has to save.
key_messages import_messages(import_outcome outcome, const secret_key_notes& notes, bool into_store,
                             const wxString& id, bool id_changed) {
    key_messages out;
    if (notes.guessed_algorithm) out.push_back(timed("warning: could not determine\nsymmetric algorithm\nguessing", 1));
    if (notes.unusual_stretch_domain) out.push_back(timed(unusual_stretch_text, 3));
    switch (outcome) {
        case import_outcome::imported:
            if (into_store) {
                // An unknown domain is only a warning at this point: the key was stored all the
                // same, and the success text follows.
                if (notes.unknown_key_domain) out.push_back(timed("warning!\nclaimed domain is not in store.", 5));
                out.push_back(news(stored_text));
            } else {
                // `id_changed` matters only on this branch; an import into the store does not look
                // at it.
                if (id_changed) out.push_back(timed(id_changed_text, 20));
                out.push_back(timed("Done, now don't forget to save locally!", 4));
            }
            break;
        // For example EACCES in notes.error gives the "could not be read" text with its cause,
        // while 0 gives the text about a file that does not exist.
        case import_outcome::unreadable_file:
            // A look or read that failed is no absence.
            if (notes.error != 0)
                out.push_back(news(qv::with_cause(qv::tr("importfile could not be read!\nDo nothing!"), notes.error)));
            else
                out.push_back(news("importfile doesn't exist!\nDo nothing!"));
            break;
        case import_outcome::no_separator:
            out.push_back(timed("Splicing cipher file not successful\nAborting", 20));
            break;
        // Each missing item has a text of its own, so the user can tell which part of the file
        // could not be read.
        case import_outcome::no_salt: out.push_back(timed("error reading salt", 4)); break;
        case import_outcome::no_algo: out.push_back(timed("error reading algo", 4)); break;
        case import_outcome::no_stretch: out.push_back(timed("error reading stretch", 4)); break;
        case import_outcome::no_stretch_domain: out.push_back(timed("error reading stretch_ell id", 4)); break;
        case import_outcome::unknown_stretch_domain:
            out.push_back(timed(unusual_stretch_text, 3));
            out.push_back(timed("Error: unknown stretch ellipse!,\naborting!", 5));
            break;
        case import_outcome::empty_passphrase:
            // The words are the same either way; only the manner of showing depends on where the
            // key was going.
            out.push_back(into_store ? news("Empty passphrase - aborting") : timed("Empty passphrase - aborting", 3));
            break;
        case import_outcome::key_preparation_failed:
            out.push_back(timed("Error!\nCould not prepare key\naborting", 3));
            break;
        case import_outcome::unknown_algorithm: out.push_back(news("Alert! Unknown Algorithm, \nCannot unlock!")); break;
        case import_outcome::unlock_failed:
            out.push_back(news(qv::with_cause(qv::tr("could not unlock importfile!\nDo nothing!"), notes.error)));
            break;
        case import_outcome::bad_key_text:
            out.push_back(news("The key text of the file is damaged or incomplete.\nNothing was imported."));
            break;
        case import_outcome::decipher_failed: out.push_back(news("lonu unlocking error\n aborting")); break;
        case import_outcome::unusable_entry: out.push_back(news(unusable_entry_text)); break;
        case import_outcome::private_id_used:
            // The id is joined on after the translation, which keeps the literal constant for tr;
            // the result is a wxString and so picks the news() that does not translate again.
            out.push_back(news(id + qv::tr("\nKey ID already in use for private key\ncannot import!\nyou must first "
                                           "remove conflicting key!")));
            break;
        case import_outcome::public_id_used:
            out.push_back(news(id + qv::tr("\nKey ID already in use for public key\nwill not import for data "
                                           "sanity!\nyou must first remove/re-ID conflicting public key!")));
            break;
        case import_outcome::ids_unreadable: out.push_back(names_unreadable(notes.failed_file, notes.error)); break;
        case import_outcome::store_unreadable:
            out.push_back(news(qv::with_cause(qv::tr("The private key files could not be read under the storage "
                                                     "key.\nNothing was imported."),
                                              notes.error)));
            break;
        // The three write outcomes differ in the state they leave: write_failed means the old
        // files stand, write_held_back that nothing was begun because of an earlier record,
        // write_pending that the next start has to settle this change. Mixing up their texts would
        // tell the user something false about the key files.
        case import_outcome::write_failed:
            out.push_back(news(qv::with_cause(qv::tr(nothing_changed_text), notes.error)));
            break;
        case import_outcome::write_held_back:
            out.push_back(news(qv::with_cause(qv::tr(held_back_text), notes.error)));
            break;
        case import_outcome::write_pending:
            out.push_back(news(qv::with_cause(qv::tr(write_pending_text), notes.error)));
            break;
        case import_outcome::unknown_domain:
            // Two entries on purpose: the first says what to do, the second that the key cannot be
            // used for now.
            out.push_back(news("unknown key domain\ncannot use key\nmust import domain first"));
            out.push_back(timed("cannot use key!\nDomain unknown.", 3));
            break;
        case import_outcome::id_exhausted:
            // The change of id is told before the refusal, so the user reads both in the order
            // they concern the key.
            out.push_back(timed(id_changed_text, 20));
            out.push_back(timed("Are you Nuts !\nAborting.", 20));
            break;
    }
    return out;
}

// No error number comes in here, so none of these texts names a cause. A deletion that worked
// stays silent.
key_messages delete_messages(delete_outcome outcome) {
    switch (outcome) {
        case delete_outcome::deleted: return {};
        case delete_outcome::not_found: return {news("This key is not in the private key store.\nNothing was deleted.")};
        case delete_outcome::unlock_failed:
            return {news("The private key files did not open under the storage key.\nNothing was deleted.")};
        case delete_outcome::unreadable:
            return {news("The private key files could not be read whole.\nNothing was deleted.")};
        // Passed without tr, since the overload for plain literals translates it; store_messages
        // has to call tr itself because it adds a cause.
        case delete_outcome::write_failed: return {news(nothing_changed_text)};
    }
    return {};
}

// `path` appears in the success and write failure texts, `failed_file` serves only ids_unreadable,
// and `error` serves that outcome and write_failed.
key_messages pell_export_messages(pell_export_outcome outcome, const wxString& path, int error,
                                  const char* failed_file) {
    switch (outcome) {
        case pell_export_outcome::exported: return {{qv::tr("Public key exported to \n\n") + path, 5}};
        case pell_export_outcome::not_stored:
            return {timed("There is not yet a private key stored locally with this ID!\nExporting public part doesn't "
                          "make sense!\nPlease store private Key first, Aborting!",
                          5)};
        case pell_export_outcome::ids_unreadable: return {names_unreadable(failed_file, error)};
        case pell_export_outcome::path_too_long:
            return {timed("more than 800 byte Filename! Are you nuts?\naborting.", 5)};
        case pell_export_outcome::unusable_field: return {news(unusable_entry_text)};
        case pell_export_outcome::write_failed:
            // Only a folder that is not there is told as one.
            if (error != 0 && error != ENOENT && error != ENOTDIR)
                return {news(qv::with_cause(
                    qv::tr("Error!\nCannot write file in selected directory:\n") + path + qv::tr("\naborting!"), error))};
            // The path is put between the translated parts, so the user can compare the expected
            // folder with the real one.
            return {news(qv::with_cause(qv::tr("Error!\nCannot open file in selected directory\nPlease check if "
                                               "directory exists!\nexpected: ") +
                                            path + qv::tr("\naborting!"),
                                        error))};
    }
    return {};
}
