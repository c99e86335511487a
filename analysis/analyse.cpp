// The analysis of one cell, from the cell and its centring letter to the
// classification chain, as a computation: no output, no state kept between
// calls.
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

#include "classify/candidates.h"
#include "classify/classify.h"
#include "geometry/stop.h"
#include "korvex/analysis.h"
#include "search/reduce.h"
#include "search/search.h"

namespace korvex {

namespace {

// Centring number of a letter: only the six upper-case centring letters are
// recognised; everything else is analysed as primitive.
int centring_number(char letter) {
  switch (letter) {
    case 'I': return 2;
    case 'R': return 3;
    case 'F': return 4;
    case 'A': return 5;
    case 'B': return 6;
    case 'C': return 7;
    default: return 1;
  }
}

void check_settings(const Settings& s) {
  switch (settings_fault(s)) {
    case SettingsFault::crit:
      throw std::invalid_argument("the tolerance for a two-fold axis must be above 0 and at most 5 degrees");
    case SettingsFault::metr:
      throw std::invalid_argument("the metrical limit must be at least 0 and at most the two-fold tolerance");
    case SettingsFault::none:
      break;
  }
}

void put(Cell& to, float& volume, const kx::Cell& from) {
  for (std::size_t i = 0; i < 6; ++i) to[i] = from[i];
  volume = from[6];
}

Matrix as_matrix(const kx::Mat3& m) {
  Matrix r;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r[i][j] = m.m[i][j];
  return r;
}

// Everything the analysis establishes, from the reduction on.  `reached`
// follows the steps that can stop.
void reduce_search_classify(const kx::Cell& input, int centring, const Settings& settings, SolutionAnalysis& out,
                            std::size_t& passes, StopPoint& reached) {
  kx::ReducedLattice lattice;
  lattice.reduced_from_input = kx::primitive_from_centred(centring);
  kx::metric(input, lattice.input_metric);

  // The primitive cell.
  kx::Mat3 g = lattice.input_metric;
  kx::transform_metric(g, lattice.reduced_from_input);
  kx::Cell cell = input;
  kx::cell_from_metric(g, cell);
  reached = StopPoint::primitive_cell;
  cell[6] = kx::volume(cell);
  put(out.primitive, out.primitive_volume, cell);
  put(out.output, out.output_volume, cell);

  // The Niggli reduced cell.
  if (!kx::niggli_reduce(g, &lattice.reduced_from_input)) {
    out.status = Status::reduction_failed;
    return;
  }
  kx::cell_from_metric(g, cell);
  reached = StopPoint::reduced_cell;
  cell[6] = kx::volume(cell);
  lattice.reduced = cell;
  put(out.reduced, out.reduced_volume, cell);
  put(out.output, out.output_volume, cell);
  out.reduced_from_input = as_matrix(lattice.reduced_from_input);
  out.niggli = {g(1, 1), g(2, 2), g(3, 3), g(2, 3), g(1, 3), g(1, 2)};

  // The candidate rows and the two-fold axes among them.
  kx::describe_reduced_lattice(lattice);
  kx::sort_rows_by_length(lattice, out.rows_by_length);
  kx::AxisSearch search;
  kx::search_twofold_axes(lattice, settings.crit, search);
  out.axes.assign(search.axes.begin(), search.axes.begin() + search.count);
  out.max_delta_found = search.max_delta;

  // The chain from pseudo to metrical symmetry; it reorders the axes, so
  // the candidates take them as they were found.
  std::array<kx::TwofoldAxis, kx::kMaxAxes> found;
  if (settings.candidates) found = search.axes;
  kx::relax_to_metrical(lattice, search, settings, out.passes, passes, reached);

  // Every candidate lattice with its symmetry-exact cell.
  if (settings.candidates) {
    out.passes.resize(passes);
    kx::list_candidates(lattice, std::span<const kx::TwofoldAxis>(found.data(), out.axes.size()), settings, out);
  }
}

}  // namespace

void analyse(const Cell& given, char letter, const Settings& settings, SolutionAnalysis& out) {
  check_settings(settings);
  out.settings = settings;
  out.status = Status::analysed;
  out.stop = StopPoint::none;
  out.stop_text.clear();
  out.letter = letter;
  out.centring_number = centring_number(letter);
  out.primitive = out.reduced = {};
  out.primitive_volume = out.reduced_volume = 0.0f;
  out.reduced_from_input = {};
  out.niggli = {};
  out.rows_by_length = {};
  out.axes.clear();
  out.max_delta_found = 0.0f;

  const Cell cell = with_defaults(given);
  kx::Cell input = {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], 1000.0f};
  put(out.input, out.input_volume, input);
  put(out.output, out.output_volume, input);
  out.output_letter = letter;

  std::size_t passes = 0;
  if (first_value_outside_limits(cell) >= 0) {
    // A zero or tiny edge cannot be reduced, and the analysis of such a
    // cell would mean nothing.
    out.status = Status::outside_limits;
  } else {
    StopPoint reached = StopPoint::input_cell;
    try {
      input[6] = kx::volume(input);
      out.input_volume = input[6];
      out.output_volume = input[6];
      out.output_letter = 'P';
      reduce_search_classify(input, out.centring_number, settings, out, passes, reached);
    } catch (const kx::Stop& stop) {
      out.status = Status::stopped;
      out.stop = reached;
      out.stop_text = stop.text;
    }
  }
  out.passes.resize(passes);
  // The candidates of an earlier analysis go unless this one listed its own
  // (into the same elements).
  if (out.status != Status::analysed || !settings.candidates) out.candidates.clear();
  if (out.status == Status::stopped) return;
  if (const Pass* last = out.result()) {
    out.output = last->cell;
    out.output_volume = last->volume;
    out.output_letter = last->centring;
  }
}

Cell with_defaults(const Cell& given) {
  // Zeros stand for the defaults: b = a, c = b, right angles.
  Cell cell = given;
  if (cell[1] == 0.0f) cell[1] = cell[0];
  if (cell[2] == 0.0f) cell[2] = cell[1];
  for (std::size_t i = 3; i < 6; ++i) {
    if (cell[i] == 0.0f) cell[i] = 90.0f;
  }
  return cell;
}

int first_value_outside_limits(const Cell& given) { return first_value_outside_limits(given, {}); }

int first_value_outside_limits(const Cell& given, const std::array<bool, 6>& underflowed) {
  const Cell cell = with_defaults(given);
  for (std::size_t i = 0; i < 6; ++i) {
    const bool within = i < 3 ? std::isfinite(cell[i]) && cell[i] >= 0.01f && cell[i] <= 150.0f
                              : std::isfinite(cell[i]) && cell[i] <= 180.0f;
    if (underflowed[i] || !within) return static_cast<int>(i);
  }
  return -1;
}

SettingsFault settings_fault(const Settings& s) {
  if (!(s.crit > 0.0f && s.crit <= 5.0f)) return SettingsFault::crit;
  if (!(s.metr >= 0.0f && s.metr <= s.crit)) return SettingsFault::metr;
  return SettingsFault::none;
}

SolutionAnalysis analyse(const Cell& cell, char centring, const Settings& settings) {
  SolutionAnalysis out;
  analyse(cell, centring, settings, out);
  return out;
}

const Pass* SolutionAnalysis::result() const {
  for (auto p = passes.rbegin(); p != passes.rend(); ++p) {
    if (p->succeeded) return &*p;
  }
  return nullptr;
}

std::string bravais_symbol(char family, char centring) {
  char f = ' ';
  switch (family) {
    case 'A': f = 'a'; break;
    case 'M': f = 'm'; break;
    case 'O': f = 'o'; break;
    case 'T': f = 't'; break;
    case 'H': f = 'h'; break;
    case 'C': f = 'c'; break;
    default: return {};
  }
  return {f, centring};
}

std::string_view status_name(Status status) {
  switch (status) {
    case Status::analysed: return "analysed";
    case Status::outside_limits: return "outside-limits";
    case Status::reduction_failed: return "reduction-failed";
    case Status::stopped: return "stopped";
  }
  return "unknown";
}

}  // namespace korvex
