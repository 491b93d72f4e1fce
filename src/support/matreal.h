// TVectR: the fixed-length vector of reals that holds one series of one
// chronicle in the series container; elements are indexed from 1.
//
// A TVectR of count n holds n + 1 doubles; element 0 is never used. Element
// access is unchecked in release builds (asserted in debug builds): callers
// keep 1 <= i <= n. A vector is a plain value (copyable, movable) and is not
// synchronised.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "support/xmatdefs.h"

namespace varn {

class TVectR {
  public:
    // A vector of n elements, all 0.0. Throws Excepcion when n < 0.
    explicit TVectR(int32_t n);

    int32_t n() const { return n_; }

    double& operator[](int32_t i) {
        assert(i >= 1 && i <= n_);
        return pv_[static_cast<size_t>(i)];
    }
    double operator[](int32_t i) const {
        assert(i >= 1 && i <= n_);
        return pv_[static_cast<size_t>(i)];
    }

    // The n + 1 stored doubles (index 0 unused), e.g. for bulk loops.
    double* datos() { return pv_.data(); }
    const double* datos() const { return pv_.data(); }
    const TDAofNReal& pv() const { return pv_; }

  private:
    int32_t n_;
    TDAofNReal pv_;
};

// The vectors of one chronicle, indexed from 0; the array owns its vectors
// (by value: growing the array moves them, so do not keep element pointers
// across a push_back).
using TDAOfVectR = std::vector<TVectR>;

}  // namespace varn
