// The elliptic-curve core in one include: points and domains, Jacobian
// arithmetic and scalar multiplication, the domain list, key records,
// precomputed signing values and the program-wide curve state.
#pragma once
#include "curve.h"
#include "domain_list.h"
#include "ecc_state.h"
#include "ephemeral_key.h"
#include "jacobian.h"
#include "keys.h"
#include "random_scalar.h"
