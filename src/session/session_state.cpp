/*
 * Holds the values the login session shares and a replaceable clock, whose time is cut to 32 bits
 * for last_activity.
 */
#include "session_state.h"

#include <ctime>
#include <utility>

longnumber passphrase_salt;
int32_t stretchfactor = 1;
unsigned char armed = 0;
int32_t last_activity = 0;
unsigned char login_refused = 0;

namespace qv {

namespace {
// Built on first use, so a clock can be installed even during static initialisation.
session_clock& clock_slot() {
    static session_clock clock;
    return clock;
}
}  // namespace

void set_session_clock(session_clock clock) { clock_slot() = std::move(clock); }

int32_t session_time_now() {
    const session_clock& clock = clock_slot();
    const int64_t now = clock ? clock() : static_cast<int64_t>(std::time(nullptr));
    // The low 32 bits, as the guard compares them modulo 2^32.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(now)));
}

}  // namespace qv
