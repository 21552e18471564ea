/*
 * Defines the one shared set of run totals, starting at zero.
 */
#include "io/run_counters.h"

RunCounters runCounters;
