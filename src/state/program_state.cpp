#include "program_state.h"

#include "hash_by_name.h"
#include "cipher_support.h"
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
    // The file ciphers draw their IVs and padding from the random pool.
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        return n <= 0x7fffffffu && random_pool.rand_bytes(static_cast<int32_t>(n), out);
    });
}

}  // namespace qv
