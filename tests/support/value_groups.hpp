#pragma once

// Groups of values for the tests of the field writers that make several
// fields at once: each value of a list at every place of a group.

#include <cstddef>
#include <random>
#include <vector>

namespace testsupport {

// check(i, group) for a group of two and then one of three for each
// values[i], placed at i % 2 and i % 3 among values drawn from `usual`
// (the two's first, then the three's).
template <class Check>
void eachValueInGroups(const std::vector<double>& values, std::mt19937_64& random,
                       std::uniform_real_distribution<double>& usual, Check check) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        double two[2] = {usual(random), usual(random)};
        double three[3] = {usual(random), usual(random), usual(random)};
        two[i % 2] = values[i];
        three[i % 3] = values[i];
        check(i, two);
        check(i, three);
    }
}

}  // namespace testsupport
