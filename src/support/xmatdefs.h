// Dynamic-array types of the numeric support, shared by the store, the
// series code and the job driver.
//
// TDAOfBoolean is a std::vector<char> holding 0 or 1, not std::vector<bool>:
// its elements are real bytes, so references, pointers and range-for with
// `bool&`-like access behave as for the other arrays (no proxy objects).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varn {

using TDAofNInt = std::vector<int32_t>;
using TDAofNReal = std::vector<double>;
using TDAofString = std::vector<std::string>;
using TDAOfBoolean = std::vector<char>;

}  // namespace varn
