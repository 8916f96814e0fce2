#pragma once
// Long texts for the tests that show a cost no longer grows with the square of a length.
#include <cstddef>
#include <string>

namespace zolkavra::testing {

inline std::string repeated(const std::string& unit, std::size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

}  // namespace zolkavra::testing
