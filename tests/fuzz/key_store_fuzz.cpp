// The readers of the key-name files and key stores: the record readers of
// each file, and the loaders' search for one key, driven through a plain store
// with locking off. The first line of the input is the id sought.
#include <cstdint>
#include <string>
#include <vector>

#include "ecc_state.h"
#include "fuzz_support.h"
#include "key_files.h"
#include "key_stores.h"
#include "program_values.h"
#include "stored_keys.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::setup();
    lock_key_files = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    const wxString id = eol == std::string::npos ? wxString("a") : wxString::FromUTF8(input.substr(0, eol));
    const std::string text = eol == std::string::npos ? input : input.substr(eol + 1);

    std::vector<key_name_record> names;
    std::vector<private_key_record> priv;
    std::vector<public_key_record> pub;
    (void)parse_key_names(text, names);
    (void)parse_private_store(text, priv);
    (void)parse_public_store(text, pub);
    public_key_record pr;
    private_key_record vr;
    (void)scan_stored_public(text, id, pr);
    (void)scan_stored_private(text, id, vr);

    // The loaders on the same text as a plain store.
    const wxString folder = wxString::FromUTF8(qvfuzz::root());
    qvfuzz::write_file(std::string(public_store_file).substr(1), text);
    qvfuzz::write_file(std::string(private_store_file).substr(1), text);
    ell_pubkey out;
    ell_privkey key;
    if (read_stored_pubkey_in(folder, qvfuzz::file_key(), out, id)) qvfuzz::reached();
    if (read_stored_privkey_in(folder, qvfuzz::file_key(), key, id)) qvfuzz::reached();
    return 0;
}
