#include "support/sort_oracle.h"

static double oracle_key(const Facet* f) {
    return (double)f->vertex[0][2] + f->vertex[1][2] + f->vertex[2][2];
}

void oracle_sort_facets(Facet* facets, int32_t count) {
    for (int32_t i = 0; i < count - 1; i++) {
        for (int32_t j = i; j < count; j++) {
            if (oracle_key(&facets[j]) < oracle_key(&facets[i])) {
                Facet t = facets[i];
                facets[i] = facets[j];
                facets[j] = t;
            }
        }
    }
}
