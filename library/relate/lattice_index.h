// Lattices found by quantities that do not depend on the setting: the
// lengths of the three shortest independent vectors (the successive minima).
// Two cells that the lattice match (ShortVectors::basis_like) takes for one
// lattice have minima within a window that follows from the match's
// tolerances, so an index over the minima hands out every lattice that can
// match a cell, and few others.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "korvex/analysis.h"
#include "relate/lattice_match.h"

namespace korvex::kernel {

using Minima = std::array<double, 3>;

// The successive minima of the lattice of a metric, ascending: lambda_k is
// the least length that k independent lattice vectors do not exceed.
// Nothing for a metric that is not positive definite, or one so far from a
// reduced basis that the search for them would be long (more than some
// 100,000 lattice vectors within the longest axis).
std::optional<Minima> successive_minima(const korvex::Matrix& g);

// Where the minima of a lattice lie when basis_like(cell) accepts it: from
// `low` to `high`, each as the k-th minimum.  `bounded` false: no useful
// window (a cell whose minima cannot be found, or tolerances so wide that
// the lower bound vanishes); every lattice is to be tried.
struct MinimaWindow {
  Minima low = {};
  Minima high = {};
  bool bounded = false;
};
MinimaWindow match_window(const korvex::Cell& cell, const MatchTolerances& tolerances);
// The same from the metric of the cell (to the rounding of its values).
MinimaWindow match_window(const korvex::Matrix& g, const MatchTolerances& tolerances);

// The lattices added so far, by their minima, with a number each (0, 1, 2,
// ... in the order added).  A grid over the logarithms of the three minima
// whose step is the width of the window of a rectangular cell; a window
// reads the few grid cells it covers.
class LatticeIndex {
 public:
  explicit LatticeIndex(const MatchTolerances& tolerances);

  // Adds lattice number size() with its minima (nothing: a lattice whose
  // minima could not be found, handed out for every window).
  void add(const std::optional<Minima>& minima);
  int size() const { return static_cast<int>(minima_.size()); }

  // The numbers of the lattices whose minima are within the window, in no
  // particular order, into `out` (cleared first).
  void find(const MinimaWindow& window, std::vector<int>& out) const;

 private:
  using Key = std::uint64_t;
  static constexpr Key kEmpty = ~Key{0};
  struct Slot {
    Key key = kEmpty;
    int head = -1;  // the last lattice added to this grid cell
  };
  std::array<std::int64_t, 3> coordinates(const Minima& m) const;
  static Key key_of(const std::array<std::int64_t, 3>& c);
  const Slot* slot(Key key) const;
  void grow();
  bool within(const MinimaWindow& window, int number) const;

  double step_ = 0.01;                         // of the grid, in the logarithm of a length
  std::vector<std::optional<Minima>> minima_;  // by number
  std::vector<int> next_;                      // by number: the one added before it to its grid cell
  std::vector<int> unplaced_;                  // lattices without minima
  std::vector<Slot> slots_;                    // open addressing, a power of two
  std::size_t used_ = 0;
};

}  // namespace korvex::kernel
