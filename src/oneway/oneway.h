// The one-way functions and key development, in one include.
#pragma once
#include "developments.h"
#include "flight.h"
#include "further_mixers.h"
#include "keyed.h"
#include "memblo.h"
#include "oneway_workers.h"
#include "mixers.h"
#include "statistics.h"
#include "text_utils.h"
