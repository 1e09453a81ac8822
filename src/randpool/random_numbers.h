// Random long numbers below a limit, drawn like longnumber::makerand from the
// random pool.
#pragma once

class longnumber;

// x := a random value below `limit` (not zero), with the limit's byte length
// plus one as capacity. The top byte is forced below the limit's top byte, so
// the value is not uniform. 1 done; 0 after a message when the capacity
// cannot be set, or for a zero limit (x unchanged).
int lonu_makerand_below(longnumber& x, const longnumber& limit);
