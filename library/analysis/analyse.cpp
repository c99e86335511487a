// The analysis of one cell, from the cell and its centring letter to the
// classification chain, as a computation: no output, no state kept between
// calls.  The steps are written once and run in the numerics the settings
// ask for.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/outcome.h"
#include "classify/candidates.h"
#include "classify/classify.h"
#include "geometry/unit_volume.h"
#include "korvex/analysis.h"
#include "korvex/limits.h"
#include "korvex/characters.h"
#include "korvex/derived.h"
#include "korvex/trace.h"
#include "search/reduce.h"
#include "search/search.h"
#include "korvex/uncertainty.h"
#include "verdict/verdict.h"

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
      throw std::invalid_argument("the tolerance for a two-fold axis must be above 0 and at most 10 degrees");
    case SettingsFault::metr:
      throw std::invalid_argument("the metrical limit must be at least 0 and at most the two-fold tolerance");
    case SettingsFault::supercells:
    case SettingsFault::subcells:
      throw std::invalid_argument(std::string("the largest index of the ") +
                                  (settings_fault(s) == SettingsFault::supercells ? "supercells" : "subcells") +
                                  " must be from 0 to " + std::to_string(limits::max_derived_index));
    case SettingsFault::alpha:
      throw std::invalid_argument("the significance level alpha must be above 0 and below 1");
    case SettingsFault::none:
      break;
  }
}

template <class Real>
void put(Cell& to, double& volume, const kernel::CellOf<Real>& from) {
  for (std::size_t i = 0; i < 6; ++i) to[i] = static_cast<double>(from[i]);
  volume = static_cast<double>(from[6]);
}

// Hands the axes of each pass, with their angles, to a trace.
template <class Real>
struct TraceWriter final : kernel::PassObserver<Real> {
  explicit TraceWriter(Trace& t) : trace(t) {}
  void classified(std::size_t pass, std::span<const kernel::TwofoldAxisOf<Real>> axes) override {
    if (trace.passes.size() <= pass) trace.passes.resize(pass + 1);
    std::vector<AxisAngles>& list = trace.passes[pass];
    list.resize(axes.size());
    for (std::size_t i = 0; i < axes.size(); ++i) {
      list[i].perpendicular = axes[i].perpendicular;
      for (std::size_t j = 0; j < list[i].angles.size(); ++j)
        list[i].angles[j] = static_cast<double>(axes[i].angles[j]);
    }
  }
  Trace& trace;
};

// The volume of a cell into its last entry, or where and why the analysis
// stops at `point`.
template <class Real>
std::optional<kernel::Stopped> put_volume(kernel::CellOf<Real>& cell, StopPoint point) {
  const kernel::VolumeOf<Real> v = kernel::volume(cell);
  if (v.fault != kernel::VolumeFault::none) return kernel::Stopped{point, kernel::volume_fault_text(v.fault)};
  cell[6] = v.value;
  return std::nullopt;
}

// Everything the analysis establishes, from the input volume on, in the
// numerics of Real, and the number of its passes; where it stopped, if it
// did.
template <class Real>
std::optional<kernel::Stopped> reduce_search_classify(const Cell& given, int centring, const Settings& settings,
                                                      Analysis& out, Trace* trace, std::size_t& passes) {
  const kernel::Tolerances<Real> tolerances{static_cast<Real>(settings.crit), static_cast<Real>(settings.metr)};
  kernel::CellOf<Real> input = {};
  for (std::size_t i = 0; i < 6; ++i) input[i] = static_cast<Real>(given[i]);
  if (auto stop = put_volume(input, StopPoint::input_cell)) return stop;
  out.input_volume = static_cast<double>(input[6]);

  kernel::ReducedLatticeOf<Real> lattice;
  lattice.reduced_from_input = kernel::primitive_from_centred<Real>(centring);
  lattice.input_metric = kernel::metric(input);

  // The primitive cell.
  kernel::Matrix3<Real> g = kernel::transform_metric(lattice.input_metric, lattice.reduced_from_input);
  kernel::CellOf<Real> cell = input;
  kernel::cell_from_metric(g, cell);
  if (auto stop = put_volume(cell, StopPoint::primitive_cell)) return stop;
  put(out.primitive, out.primitive_volume, cell);

  // The Niggli reduced cell.
  if (!kernel::niggli_reduce(g, &lattice.reduced_from_input)) {
    out.status = Status::reduction_failed;
    return std::nullopt;
  }
  kernel::cell_from_metric(g, cell);
  if (auto stop = put_volume(cell, StopPoint::reduced_cell)) return stop;
  lattice.reduced = cell;
  put(out.reduced, out.reduced_volume, cell);
  out.reduced_from_input = kernel::converted<double>(lattice.reduced_from_input);

  // The candidate rows and the two-fold axes among them.
  kernel::describe_reduced_lattice(lattice);
  kernel::AxisSearchOf<Real> search;
  kernel::search_twofold_axes(lattice, tolerances.crit, search);
  out.axes.clear();
  for (const kernel::TwofoldAxisOf<Real>& axis : search.found()) out.axes.push_back(kernel::public_axis(axis));
  if (trace != nullptr) {
    const std::array<Real, 6> niggli = {g[0][0], g[1][1], g[2][2], g[1][2], g[0][2], g[0][1]};
    for (std::size_t i = 0; i < 6; ++i) trace->niggli[i] = static_cast<double>(niggli[i]);
    std::array<kernel::RowLengthOf<Real>, kernel::kCandidateRows> rows;
    kernel::sort_rows_by_length(lattice, rows);
    for (std::size_t k = 0; k < rows.size(); ++k)
      trace->rows_by_length[k] = {rows[k].table_row, rows[k].row, static_cast<double>(rows[k].length)};
    trace->max_delta_found = static_cast<double>(search.max_delta);
  }

  // The chain from pseudo to metrical symmetry.
  std::optional<TraceWriter<Real>> writer;
  if (trace != nullptr) writer.emplace(*trace);
  const std::vector<kernel::ClassifiedPass> chain =
      kernel::relax_to_metrical(lattice, search.found(), tolerances, writer ? &*writer : nullptr);
  passes = chain.size();
  if (out.passes.size() < passes) out.passes.resize(passes);
  for (std::size_t p = 0; p < passes; ++p) out.passes[p] = chain[p].pass;
  if (chain.back().stop) return chain.back().stop;

  // Every candidate lattice with its symmetry-exact cell.  The verdict is
  // found among the candidates: they are listed for it too.
  if (settings.candidates || settings.verdict) {
    out.passes.resize(passes);
    kernel::list_candidates(lattice, search.found(), std::span<const kernel::ClassifiedPass>(chain), tolerances, out);
  }
  return std::nullopt;
}

// Every length of an analysis made 2^exponent times as large, a volume
// 2^(3 exponent) times: the cell's own size after the analysis of the cell
// at unit volume.
void scale_lengths(Analysis& out, int exponent, Trace* trace) {
  // A product with a power of two is exact (as ldexp is) where the power
  // is a double; beyond, ldexp.
  const bool products = std::abs(3 * exponent) <= 1000;
  const double length_factor = std::ldexp(1.0, exponent), volume_factor = std::ldexp(1.0, 3 * exponent);
  const auto length = [=](double& x) { x = products ? x * length_factor : std::ldexp(x, exponent); };
  const auto edges = [&](Cell& cell) {
    for (std::size_t i = 0; i < 3; ++i) length(cell[i]);
  };
  const auto volume = [=](double& v) { v = products ? v * volume_factor : std::ldexp(v, 3 * exponent); };
  volume(out.input_volume);
  edges(out.primitive);
  volume(out.primitive_volume);
  edges(out.reduced);
  volume(out.reduced_volume);
  for (Axis& axis : out.axes) length(axis.length);
  for (Pass& pass : out.passes) {
    for (Axis& axis : pass.axes) length(axis.length);
    edges(pass.cell);
    volume(pass.volume);
  }
  for (Candidate& candidate : out.candidates) {
    edges(candidate.cell);
    volume(candidate.volume);
    edges(candidate.ideal_cell);
    volume(candidate.ideal_volume);
  }
  for (DerivedLattice& entry : out.derived) {
    edges(entry.reduced.cell);
    volume(entry.reduced.volume);
    edges(entry.cell);
    volume(entry.volume);
  }
  if (trace != nullptr) {
    for (RowLength& row : trace->rows_by_length) length(row.length);
    for (double& g : trace->niggli) g = std::ldexp(g, 2 * exponent);
  }
}

// Whether the volume of the cell at unit volume, `unit`, is a finite
// number above zero at the cell's own size, 2^exponent times as large.  At
// unit volume the product of the edges is from 1/2 to 8 and the volume
// below 16; a cell that is not flat (which the analysis stops) has more
// than 3e-8 of that product: within 2^333 of unit size every such volume
// is within the doubles, and only a cell beyond needs its volume.
bool within_limits_at_size(const Cell& unit, int exponent) {
  if (std::abs(exponent) <= 333) return true;
  kernel::CellOf<double> cell = {};
  std::copy_n(unit.begin(), 6, cell.begin());
  const kernel::VolumeOf<double> unit_volume = kernel::volume(cell);
  if (unit_volume.fault != kernel::VolumeFault::none) return true;  // the analysis stops on it
  const double v = std::ldexp(unit_volume.value, 3 * exponent);
  return std::isfinite(v) && v > 0.0;
}

// The analysis into `out`, for settings that are in range; `judged`: the
// covariance the candidates are judged with, or none.
void analyse_cell(const Cell& given, char letter, const Settings& settings, const kernel::JudgedCovariance* judged,
                  Analysis& out, Trace* trace) {
  out.settings = settings;
  out.status = Status::analysed;
  out.stop = StopPoint::none;
  out.stop_text.clear();
  out.failure.clear();
  out.letter = letter;
  out.input = with_defaults(given);
  out.input_volume = 0.0;
  out.primitive = out.reduced = {};
  out.primitive_volume = out.reduced_volume = 0.0;
  out.reduced_from_input = {};
  out.axes.clear();
  if (trace != nullptr) {
    trace->rows_by_length = {};
    trace->niggli = {};
    trace->max_delta_found = 0.0;
    trace->passes.clear();
  }

  std::size_t passes = 0;
  int exponent = 0;  // the analysis is of the cell 2^-exponent times as large
  if (first_value_outside_limits(out.input, settings.precision) >= 0) {
    // A zero or tiny edge cannot be reduced, and the analysis of such a
    // cell would mean nothing.
    out.status = Status::outside_limits;
  } else {
    const int centring = centring_number(letter);
    // Double precision analyses the cell at about unit volume.
    const bool single = settings.precision == Precision::single_precision;
    if (!single) exponent = kernel::unit_volume_exponent(out.input);
    std::optional<kernel::Stopped> stopped;
    if (single) {
      stopped = reduce_search_classify<float>(out.input, centring, settings, out, trace, passes);
    } else {
      // Every step, the candidates and the derived lattices included,
      // takes the cell at unit volume as the input; the cell as given is
      // put back at the end.
      out.input = kernel::with_edges_scaled(out.input, -exponent);
      if (within_limits_at_size(out.input, exponent))
        stopped = reduce_search_classify<double>(out.input, centring, settings, out, trace, passes);
      else
        out.status = Status::outside_limits;
    }
    if (stopped) {
      out.status = Status::stopped;
      out.stop = stopped->point;
      out.stop_text = stopped->text;
    }
  }
  out.passes.resize(passes);
  if (trace != nullptr && trace->passes.size() > passes) trace->passes.resize(passes);
  // The candidates of an earlier analysis go unless this one listed its
  // own (into the same elements).
  if (out.status != Status::analysed) out.candidates.clear();
  if (settings.supercells > 1 || settings.subcells > 1) {
    out.derived = derived_lattices(out, settings.supercells, settings.subcells);
  } else {
    out.derived.clear();
  }
  if (exponent != 0) {
    out.input = with_defaults(given);
    scale_lengths(out, exponent, trace);
  }
  // The verdict from the candidates, at the cell's own size, as its
  // covariance is; then the candidates listed only for the verdict go.
  if (settings.precision == Precision::double_precision && out.status == Status::analysed) turn_to_input_axes(out);
  out.verdict.reset();
  if (out.status == Status::analysed && settings.verdict) kernel::judge_candidates(out, judged ? &judged->metric : nullptr);
  if (!settings.candidates) out.candidates.clear();
  out.character = reached(out).reduced ? match_character(out.reduced, settings.crit, out.reduced_from_input)
                                       : CharacterMatch{};
}

bool finite(const Matrix& m) {
  return std::all_of(m.begin(), m.end(), [](const auto& row) {
    return std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); });
  });
}

// What in the parts of the analysis that it reached cannot be shown, or
// nullptr: a basis (of a pass or a candidate) that is not a finite matrix.
// (A real that is not finite is shown as such, null in the JSON, and a
// centred monoclinic cell without a volume has no C and I settings.)
const char* cannot_be_shown(const Analysis& a) {
  if (!reached(a).reduced) return nullptr;
  for (const Pass& p : a.passes)
    if (p.succeeded && !finite(p.from_input)) return "the basis of a pass is not a finite matrix";
  for (const Candidate& c : a.candidates)
    if (!finite(c.from_input)) return "the basis of a candidate is not a finite matrix";
  if (a.verdict && !finite(a.verdict->from_input)) return "the basis of the verdict is not a finite matrix";
  if (a.character.number != 0 && !finite(a.character.from_input))
    return "the basis of the lattice character is not a finite matrix";
  return nullptr;
}

// The analysis as failed, for `why`: nothing of it reached but the input.
void fail(Analysis& out, Trace* trace, std::string why) {
  out.status = Status::failed;
  out.stop = StopPoint::none;
  out.stop_text.clear();
  out.failure = std::move(why);
  out.input_volume = 0.0;
  out.primitive = out.reduced = {};
  out.primitive_volume = out.reduced_volume = 0.0;
  out.reduced_from_input = {};
  out.axes.clear();
  out.passes.clear();
  out.candidates.clear();
  out.derived.clear();
  out.verdict.reset();
  out.character = {};
  out.outcome.reset();
  out.warnings.clear();
  if (trace != nullptr) trace->passes.clear();
}

}  // namespace

void analyse(const Cell& given, char letter, const Settings& settings, Analysis& out, Trace* trace) {
  analyse(given, letter, settings, nullptr, out, trace);
}

void analyse(const Cell& given, char letter, const Settings& settings, const CellCovariance* covariance,
             Analysis& out, Trace* trace) {
  check_settings(settings);
  // The covariance as the candidates are judged with it: values of no
  // variance take that of their rounding.
  std::optional<kernel::JudgedCovariance> judged;
  if (covariance != nullptr && first_value_outside_limits(given, settings.precision) < 0) {
    judged = kernel::input_covariance(with_defaults(given), *covariance);
    if (!judged || !kernel::symmetric(*covariance)) throw std::invalid_argument(covariance_fault(given, *covariance));
  }
  out.input_su.reset();
  if (judged) {
    Cell su = {};
    for (std::size_t i = 0; i < 6; ++i) su[i] = std::sqrt(judged->covariance[i][i]);
    out.input_su = su;
  }
  // A fault in the analysis of one cell is that cell's result, never the
  // end of the caller's run: whatever is thrown, and a part of the result
  // that could not be shown (so that no renderer meets it).
  try {
    analyse_cell(given, letter, settings, judged ? &*judged : nullptr, out, trace);
    if (const char* why = cannot_be_shown(out)) {
      fail(out, trace, why);
    } else if (settings.describe) {
      describe_result(out);
    }
  } catch (const std::exception& e) {
    fail(out, trace, e.what());
  } catch (...) {
    fail(out, trace, "an unknown fault");
  }
  if (out.status == Status::failed) {
    // The input as given, whatever step the fault came in.
    out.settings = settings;
    out.letter = letter;
    out.input = with_defaults(given);
  }
}

Cell with_defaults(const Cell& given) {
  // Zeros stand for the defaults: b = a, c = b, right angles.
  Cell cell = given;
  if (cell[1] == 0.0) cell[1] = cell[0];
  if (cell[2] == 0.0) cell[2] = cell[1];
  for (std::size_t i = 3; i < 6; ++i) {
    if (cell[i] == 0.0) cell[i] = 90.0;
  }
  return cell;
}

int first_value_outside_limits(const Cell& given, Precision precision, const std::array<bool, 6>& underflowed) {
  const Cell cell = with_defaults(given);
  const bool single = precision == Precision::single_precision;
  for (std::size_t i = 0; i < 6; ++i) {
    bool within = false;
    if (single) {
      // The listing programs' limits, in their arithmetic: the value as the
      // single-precision number it becomes.  A value that is not zero but
      // becomes zero there is as one underflowed in reading: outside.
      const float v = static_cast<float>(cell[i]);
      within = i < 3 ? std::isfinite(v) && v >= kernel::Numerics<float>::min_edge && v <= kernel::Numerics<float>::max_edge
                     : std::isfinite(v) && v <= 180.0f && (v != 0.0f || cell[i] == 0.0);
    } else {
      within = i < 3 ? std::isfinite(cell[i]) && cell[i] > 0.0
                     : std::isfinite(cell[i]) && cell[i] > 0.0 && cell[i] < 180.0;
    }
    if (underflowed[i] || !within) return static_cast<int>(i);
  }
  return -1;
}

std::string_view limits_text(CellPart part, Precision precision) {
  if (precision == Precision::single_precision)
    return part != CellPart::angle ? "(edges from 0.01 to 150 Angstrom in single precision)"
                                  : "(angles up to 180 degrees in single precision)";
  if (part == CellPart::volume) return "(volumes from about 5e-324 to 1.8e308 cubic Angstrom)";
  return part == CellPart::edge ? "(edges above 0, finite)" : "(angles above 0, below 180 degrees)";
}

SettingsFault settings_fault(const Settings& s) {
  if (!(s.crit > 0.0 && s.crit <= limits::max_crit)) return SettingsFault::crit;
  if (!(s.metr >= 0.0 && s.metr <= s.crit)) return SettingsFault::metr;
  if (s.supercells < 0 || s.supercells > limits::max_derived_index) return SettingsFault::supercells;
  if (s.subcells < 0 || s.subcells > limits::max_derived_index) return SettingsFault::subcells;
  if (!(s.alpha > 0.0 && s.alpha < 1.0)) return SettingsFault::alpha;
  return SettingsFault::none;
}

Analysis analyse(const Cell& cell, char centring, const Settings& settings) {
  Analysis out;
  analyse(cell, centring, settings, out);
  return out;
}

Analysis analyse(const Cell& cell, char centring, const Settings& settings, const CellCovariance& covariance) {
  Analysis out;
  analyse(cell, centring, settings, &covariance, out);
  return out;
}

const Pass* Analysis::result() const {
  for (auto p = passes.rbegin(); p != passes.rend(); ++p) {
    if (p->succeeded) return &*p;
  }
  return nullptr;
}

std::string_view system_name(CrystalSystem system) {
  switch (system) {
    case CrystalSystem::triclinic: return "triclinic";
    case CrystalSystem::monoclinic: return "monoclinic";
    case CrystalSystem::orthorhombic: return "orthorhombic";
    case CrystalSystem::rhombohedral: return "rhombohedral";
    case CrystalSystem::tetragonal: return "tetragonal";
    case CrystalSystem::hexagonal: return "hexagonal";
    case CrystalSystem::cubic: return "cubic";
  }
  return "unknown";
}

std::string bravais_symbol(CrystalSystem system, Centring centring) {
  char family = 'a';
  switch (system) {
    case CrystalSystem::triclinic: family = 'a'; break;
    case CrystalSystem::monoclinic: family = 'm'; break;
    case CrystalSystem::orthorhombic: family = 'o'; break;
    case CrystalSystem::tetragonal: family = 't'; break;
    case CrystalSystem::rhombohedral:
    case CrystalSystem::hexagonal: family = 'h'; break;
    case CrystalSystem::cubic: family = 'c'; break;
  }
  return {family, static_cast<char>(centring)};
}

std::string bravais_lattice(CrystalSystem system, Centring centring) {
  const bool one_face = centring == Centring::A || centring == Centring::B || centring == Centring::C;
  if (system == CrystalSystem::monoclinic && (one_face || centring == Centring::I))
    return bravais_symbol(system, Centring::C);
  if (system == CrystalSystem::orthorhombic && one_face) return bravais_symbol(system, Centring::C);
  return bravais_symbol(system, centring);
}

std::optional<Centring> parse_centring(char letter) {
  switch (letter) {
    case 'P': return Centring::P;
    case 'A': return Centring::A;
    case 'B': return Centring::B;
    case 'C': return Centring::C;
    case 'I': return Centring::I;
    case 'F': return Centring::F;
    case 'R': return Centring::R;
    default: return std::nullopt;
  }
}

std::optional<Centring> parse_centring(std::string_view text) {
  return text.size() == 1 ? parse_centring(text[0]) : std::nullopt;
}

std::string centring_letter_fault(std::string_view quoted_text) {
  std::string out(quoted_text);
  out += " is not one of";
  for (const char letter : kCentringLetters) (out += ' ') += letter;
  return out;
}

std::string shown_lattice(CrystalSystem system, Centring centring, Precision precision) {
  return precision == Precision::single_precision ? bravais_symbol(system, centring)
                                                  : bravais_lattice(system, centring);
}

std::string_view status_name(Status status) {
  switch (status) {
    case Status::analysed: return "analysed";
    case Status::outside_limits: return "outside-limits";
    case Status::reduction_failed: return "reduction-failed";
    case Status::stopped: return "stopped";
    case Status::failed: return "failed";
  }
  return "unknown";
}

}  // namespace korvex
