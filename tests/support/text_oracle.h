// The text STL form read the literal way, for comparison with the reader:
// the whole input split into words, the facet grammar walked one word at a
// time, numbers through std::from_chars.
#pragma once
#include <string>
#include <vector>

#include "model/model.h"

// Every well-formed facet of the text, in order (no facet count limit).
std::vector<Facet> text_oracle_facets(const std::string& text);

// The nearest float to the word, or 0 when it is not wholly a number.
int text_oracle_number(const std::string& word, float* value);
