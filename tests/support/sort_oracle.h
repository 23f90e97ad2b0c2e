// The depth sort written out literally: the slow exchange procedure that the
// fast sort must match record for record.
#pragma once
#include <stdint.h>

#include "model/model.h"

// For i < count - 1 and j from i: exchanges records i and j when key(j) <
// key(i), the keys being z0 + z1 + z2 in double, evaluated afresh each time.
void oracle_sort_facets(Facet* facets, int32_t count);
