/*
 * Chooses a string literal by magnitude: -2 gives "ding dong", 0 "ding".
 */
#include "chime.h"

#include <math.h>

const char *chime(int times) { return fabs((double)times) > 1 ? "ding dong" : "ding"; }
