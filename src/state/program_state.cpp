#include "program_state.h"

#include "hash_by_name.h"
#include "lonu_lock.h"
#include "thread_setting.h"

longnumber scratch_lonu;

namespace qv {

void init_program_state() {
    // The one-way functions, the file hashes and the cipher engines follow
    // the user's multithreading setting.
    set_thread_setting(&use_MC);
    // The keyed hashes and MAC files lock numbers with the keyed lock of
    // randpool/, a layer above them.
    set_number_lock([](longnumber& value, const longnumber& key, const wxString& cipher_name) {
        return lonu_encipher(value, key, cipher_name) == 1;
    });
}

}  // namespace qv
