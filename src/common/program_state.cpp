// Definitions of the program-wide state, in the order the program initialises
// it: within one file, C++ constructs them top to bottom and destroys them in
// the reverse order.
#include "program_state.h"

#include "curve.h"
#include "domain_list.h"
#include "hash_by_name.h"
#include "keys.h"
#include "longnumber.h"
#include "lonu_lock.h"
#include "randpool.h"

unsigned char gui_messages = 1;
int use_MC = 5;
wxString secrets_directory = "x_secrets";
wxString key_tray_directory = "key_tray/";
longnumber scratch_lonu;

namespace {
// makerand's source slot must outlive the pool, whose destructor clears it:
// touched first, it is destroyed last.
const bool source_slot_ready = (longnumber::set_random_source(nullptr), true);
}  // namespace

longnumber storage_key;
randpool random_pool;

namespace {
// Miller-Rabin bases, keys and every other makerand draw come from the pool.
const bool makerand_uses_pool = (random_pool.use_for_makerand(), true);
// The keyed hashes and MAC files lock numbers with the pool's keyed lock,
// which lives a layer above them.
const bool hashes_can_lock = (set_number_lock([](longnumber& value, const longnumber& key,
                                                 const wxString& cipher_name) {
                                  return lonu_encipher(value, key, cipher_name) == 1;
                              }),
                              true);
}  // namespace

// The key records are built from the current domain, so they come after it.
ell_domain current_domain;
ell_domain stretch_domain;
ellipse_portfolio known_domains;
ell_privkey current_privkey(placeholder_privkey_scalar, current_domain, "37", "37");
ell_pubkey current_pubkey;
ell_pubkey maintainer_key;
