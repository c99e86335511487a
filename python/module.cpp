// The compiled module `korvex._korvex`: the analyses of the package korvex,
// whose results are those of the korvex command.  A result comes back as the
// library's result (Result), whose JSON text is what `korvex cell --json`
// and `korvex sum --json` print.
#include "module.h"

#include "korvex/version.h"

namespace korvex::python {

namespace {

// A SummaryRecord is analysed as it comes, as analyse_summary does; its
// letter is its own, so a centring given beside it is refused.
Result analyse_record(const Record& record, const py::object& centring, const korvex::Settings& settings) {
  if (!centring.is_none())
    throw py::type_error(
        "centring: a SummaryRecord brings its own centring letter; give the record alone, or its cell "
        "with a letter");
  py::gil_scoped_release unlocked;
  return record_result(record.fields, record.line, settings);
}

Result analyse_cell(const py::object& cell_value, const py::object& centring, const py::object& crit,
                    const py::object& metr, const py::object& precision_value, const py::object& candidates,
                    const py::object& supercells, const py::object& subcells, const py::object& su,
                    const py::object& alpha, const py::object& monoclinic) {
  const korvex::Precision precision = precision_argument(precision_value);
  const korvex::MonoclinicChoice choice = monoclinic_argument(monoclinic);
  if (py::isinstance<Record>(cell_value)) {
    korvex::Settings settings = settings_argument(crit, metr, precision, candidates, supercells, subcells);
    settings.alpha = alpha_argument(alpha);
    settings.monoclinic = choice;
    if (!su.is_none())
      throw py::type_error("su: a SummaryRecord carries no s.u.s; give its cell with su= instead");
    return analyse_record(cell_value.cast<const Record&>(), centring, settings);
  }
  const GivenCell given = given_cell_argument(cell_value, precision);
  const char letter = centring_argument("centring: ", centring);
  korvex::Settings settings = settings_argument(crit, metr, precision, candidates, supercells, subcells);
  settings.alpha = alpha_argument(alpha);
  settings.monoclinic = choice;
  const std::optional<korvex::CellCovariance> covariance = covariance_argument(su, given);
  Result result;
  {
    py::gil_scoped_release unlocked;
    result.analysis.emplace();
    korvex::analyse(given.cell, letter, settings, covariance ? &*covariance : nullptr, *result.analysis);
  }
  // The checks above keep out what the analysis would refuse; should they
  // ever differ, the analysis has the last word.
  if (result.analysis->status == korvex::Status::outside_limits)
    throw py::value_error("cell: " + korvex::status_message(*result.analysis));
  return result;
}

}  // namespace

}  // namespace korvex::python

PYBIND11_MODULE(_korvex, m) {
  using namespace korvex::python;
  m.doc() = "The engine of the package korvex; use the package.";
  m.attr("__version__") = korvex::version();

  bind_results(m);
  bind_summary(m);
  bind_batch(m);
  bind_group(m);
  bind_characters(m);

  m.def(
      "analyse",
      [](const py::object& cell, const py::object& centring, const py::object& crit, const py::object& metr,
         const py::object& precision, const py::object& candidates, const py::object& supercells,
         const py::object& subcells, const py::object& su, const py::object& alpha, const py::object& monoclinic) {
        return analyse_cell(cell, centring, crit, metr, precision, candidates, supercells, subcells, su, alpha,
                            monoclinic);
      },
      py::arg("cell"), py::arg("centring"), py::arg("crit"), py::arg("metr"), py::arg("precision"),
      py::arg("candidates"), py::arg("supercells"), py::arg("subcells"), py::arg("su"), py::arg("alpha"),
      py::arg("monoclinic"),
      "korvex.analyse: the result as it is (Result).");
}
