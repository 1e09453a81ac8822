// The public-key ring's readers on arbitrary store text: the ring read whole
// (and written back, which must read again as the same ring), the rows of the
// name file, and the picker's load of one key. Locking is off: the plain files
// are the input. The first line of the input is the id the picker loads.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "key_stores.h"
#include "key_files.h"
#include "keys.h"
#include "program_values.h"
#include "public_key_ring.h"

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
    const wxString folder = wxString::FromUTF8(qvfuzz::root());
    const longnumber key = qvfuzz::file_key();
    qvfuzz::write_file(std::string(public_store_file).substr(1), text);
    qvfuzz::write_file(std::string(public_names_file).substr(1), text);

    std::vector<key_name_record> rows;
    (void)list_ring_rows(folder, key, rows);
    ell_pubkey target;
    if (load_ring_key(folder, key, id, target) == ring_load::accepted) qvfuzz::reached();

    PublicKeyList ring;
    if (setkylist(folder, key, ring) == ring_read::ok && !ring.empty()) {
        qvfuzz::reached();
        // A ring read back whole is written again unless a field holds what
        // no writer stores (a control character, white space): the rewrite
        // refuses that ring and leaves the files as they are.
        bool storable = true;
        for (const ell_pubkey& k : ring)
            storable = storable && key_field_ok(k.key_id) && key_field_ok(k.holder_name) && key_field_ok(k.domain_name);
        if (!storable) return 0;
        if (writekylist(folder, key, ring) != ring_write::ok) __builtin_trap();
        PublicKeyList again;
        if (setkylist(folder, key, again) != ring_read::ok || again.size() != ring.size()) __builtin_trap();
        for (std::size_t i = 0; i < ring.size(); ++i)
            if (again[i].key_id != ring[i].key_id || longnumber::compare(again[i].A.x, ring[i].A.x) != 0)
                __builtin_trap();
    }
    return 0;
}
