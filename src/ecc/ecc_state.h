// The program-wide curve state (the current and stretch domains, the known
// domains, the current and maintainer keys) with the types it needs.
#pragma once
#include "curve.h"
#include "domain_list.h"
#include "keys.h"
#include "program_state.h"
