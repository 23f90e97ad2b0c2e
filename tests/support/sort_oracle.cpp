/*
 * Two routes lead to the same facet order, ascending by the sum of the three z values: a plain
 * exchange loop that acts as the reference, and a rule-based one for large arrays. The second
 * sorts indices, works out the order inside each group of equal keys, and copies the records only
 * at the end.
 */
#include "support/sort_oracle.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

static double oracle_key(const Facet* f) {
    return (double)f->vertex[0][2] + f->vertex[1][2] + f->vertex[2][2];
}

void oracle_sort_facets(Facet* facets, int32_t count) {
    for (int32_t i = 0; i < count - 1; i++) {
        // Record i may change during this loop, so its key has to be read again at each j. A NaN
        // key makes the comparison false on either side, so such a record never moves.
        for (int32_t j = i; j < count; j++) {
            if (oracle_key(&facets[j]) < oracle_key(&facets[i])) {
                Facet t = facets[i];
                facets[i] = facets[j];
                facets[j] = t;
            }
        }
    }
}

void oracle_sort_facets_by_rule(Facet* facets, int32_t count) {
    std::vector<int32_t> ranked;
    for (int32_t i = 0; i < count; i++)
        if (!std::isnan(oracle_key(&facets[i])))
            ranked.push_back(i);
    std::vector<int32_t> by_key = ranked;
    std::stable_sort(by_key.begin(), by_key.end(),
                     [&](int32_t a, int32_t b) { return oracle_key(&facets[a]) < oracle_key(&facets[b]); });
    std::vector<int32_t> order;
    for (size_t g = 0; g < by_key.size();) {
        double v = oracle_key(&facets[by_key[g]]);
        size_t end = g + 1;
        while (end < by_key.size() && oracle_key(&facets[by_key[end]]) == v)
            end++;
        std::deque<int32_t> deque;
        for (int32_t i = 0; end - g > 1 && i < count; i++) {
            double k = oracle_key(&facets[i]);
            if (k == v) {
                deque.push_back(i);
            } else if (k < v && !deque.empty()) {
                // Keys 2, 2, 1 show why: the exchange puts the first record behind the second, and
                // here the deque 0, 1 turns into 1, 0 when the key 1 is met.
                deque.push_back(deque.front());
                deque.pop_front();
            }
        }
        if (end - g == 1)
            deque.push_back(by_key[g]);
        order.insert(order.end(), deque.begin(), deque.end());
        g = end;
    }
    std::vector<Facet> sorted(facets, facets + count);
    // ranked lists the places of the non-NaN keys in ascending order, so the r-th smallest record
    // goes to the r-th such place.
    for (size_t r = 0; r < ranked.size(); r++)
        sorted[ranked[r]] = facets[order[r]];
    std::copy(sorted.begin(), sorted.end(), facets);
}
