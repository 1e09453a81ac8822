// The values of the login session that the whole program shares, and the
// clock the session guard reads.
#pragma once
#include <cstdint>
#include <functional>

#include "longnumber.h"

// The salt of the passphrase key: drawn by the first run, loaded at login,
// replaced by a passphrase change.
extern longnumber passphrase_salt;
// The stretch count of the passphrase key (1 .. 400).
extern int32_t stretchfactor;
// The length in bytes of every passphrase key.
inline constexpr int32_t kyprep_keylen = 64;
// The stretch factors a login accepts, and a passphrase change offers.
inline constexpr int32_t min_stretchfactor = 1;
inline constexpr int32_t max_stretchfactor = 400;

// 1 while the storage key holds the passphrase key.
extern unsigned char armed;
// The low 32 bits of the time (seconds) of the last guarded action.
extern int32_t last_activity;
// 1 after a re-login asked for by the guard has failed.
extern unsigned char login_refused;
// The longest idle time, in seconds, that keeps the session armed.
inline constexpr int32_t inactivity_timeout = 900;

namespace qv {

// Calendar time in seconds. Tests install a clock of their own; an empty one
// gives back the system clock.
using session_clock = std::function<int64_t()>;
void set_session_clock(session_clock clock);
// The low 32 bits of the session clock, as last_activity keeps them.
int32_t session_time_now();

}  // namespace qv
