// The pieces of the module's result classes that its binding files share:
// Python objects made from the values of a result, dictionaries with their
// members' names made once, and small read-only record classes.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "module.h"

namespace kxpy {

// ---------------------------------------------------------------------------
// Python objects of the values of one result

// A new reference as an object; the Python error when there is none.
inline py::object owned(PyObject* made) {
  if (made == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(made);
}

inline py::object text_object(std::string_view text) {
  return owned(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// A tuple or a list of the objects `make(item)` makes of each item: tuples
// for the attributes, lists for the dictionary (as json.loads reads a JSON
// array).
template <class Out, class Items, class Make>
Out sequence_of(const Items& items, Make make) {
  Out out(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    py::object item = make(items[i]);
    if constexpr (std::is_same_v<Out, py::tuple>)
      PyTuple_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), item.release().ptr());
    else
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), item.release().ptr());
  }
  return out;
}

template <class Out, class Numbers>
Out ints(const Numbers& numbers) {
  return sequence_of<Out>(numbers, [](int n) { return owned(PyLong_FromLong(n)); });
}

// The reals of one result as Python floats: None where the JSON has null (a
// value that is not finite).  A result repeats many of its values (the 0, 1
// and -1 of its matrices, 90, its edges), so the floats made last are handed
// out again: Python's floats do not change.
class Objects {
 public:
  explicit Objects(const korvex::Analysis& a) : reported(single_precision(a.settings)) {}
  explicit Objects(bool single) : reported(single) {}
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;
  ~Objects() {
    for (PyObject* made : made_) Py_XDECREF(made);
  }

  py::object real(double value) const {
    if (!std::isfinite(value)) return py::none();
    const double number = reported(value);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    const std::size_t place = (bits ^ (bits >> 17) ^ (bits >> 35)) % made_.size();
    if (made_[place] == nullptr || bits_[place] != bits) {
      PyObject* made = owned(PyFloat_FromDouble(number)).release().ptr();
      Py_XDECREF(made_[place]);
      made_[place] = made;
      bits_[place] = bits;
    }
    return py::reinterpret_borrow<py::object>(made_[place]);
  }
  template <class Out = py::tuple, std::size_t N>
  Out reals(const std::array<double, N>& values) const {
    return sequence_of<Out>(values, [this](double v) { return real(v); });
  }
  template <class Out = py::tuple>
  Out matrix(const korvex::Matrix& m) const {
    return sequence_of<Out>(m, [this](const std::array<double, 3>& row) { return reals<Out>(row); });
  }

 private:
  Reals reported;
  // The floats made last, by their bits.
  mutable std::array<PyObject*, 128> made_{};
  mutable std::array<std::uint64_t, 128> bits_{};
};

inline py::object text_or_none(bool present, const std::string& text) {
  if (!present) return py::none();
  return record_text(text);
}

// ---------------------------------------------------------------------------
// The dictionary: the JSON object as json.loads reads it, but for the reals,
// which are floats throughout (json.loads reads a whole number as an int;
// the two compare equal).

// The members' names, made once as interned strings.
enum Key : std::size_t {
  k_solution,
  k_title,
  k_line,
  k_status,
  k_message,
  k_input,
  k_centring,
  k_cell,
  k_volume,
  k_primitive,
  k_reduced,
  k_from_input,
  k_axes,
  k_passes,
  k_lattice,
  k_metrical,
  k_fom,
  k_candidates,
  k_direct,
  k_reciprocal,
  k_length,
  k_dot,
  k_delta,
  k_system,
  k_to_input,
  k_failed,
  k_max_delta,
  k_ideal_cell,
  k_basis,
  k_monoclinic,
  k_derived,
  k_kind,
  k_index,
  k_count,
  k_group,
  k_solutions,
  k_related,
  k_relation,
  k_su,
  k_constrained_cell,
  k_constrained_su,
  k_chi2,
  k_dof,
  k_p,
  k_verdict,
  k_by,
  k_character,
  k_number,
  k_distance,
  k_others,
  key_count
};

inline const std::array<PyObject*, key_count>& key_objects() {
  static const std::array<PyObject*, key_count> made = [] {
    static constexpr std::array<const char*, key_count> names = {
        "solution", "title",    "line",      "status",     "message",    "input",      "centring",
        "cell",     "volume",   "primitive", "reduced",    "from_input", "axes",       "passes",
        "lattice",  "metrical", "fom",       "candidates", "direct",     "reciprocal", "length",
        "dot",      "delta",    "system",    "to_input",   "failed",     "max_delta",  "ideal_cell",
        "basis",    "monoclinic", "derived", "kind", "index", "count", "group", "solutions", "related",
        "relation", "su", "constrained_cell", "constrained_su", "chi2", "dof", "p", "verdict", "by",
        "character", "number", "distance", "others"};
    std::array<PyObject*, key_count> keys{};
    for (std::size_t k = 0; k < key_count; ++k)
      keys[k] = owned(PyUnicode_InternFromString(names[k])).release().ptr();
    return keys;
  }();
  return made;
}

// A dictionary with room for `members` members, so that filling it never
// makes it grow.
inline py::dict dict_for(Py_ssize_t members) {
  return py::reinterpret_steal<py::dict>(owned(_PyDict_NewPresized(members)).release());
}

class DictBuilder {
 public:
  DictBuilder() : keys_(key_objects()) {}

  void set(py::dict& dict, Key key, const py::handle& value) const {
    if (PyDict_SetItem(dict.ptr(), keys_[key], value.ptr()) != 0) throw py::error_already_set();
  }

 private:
  const std::array<PyObject*, key_count>& keys_;
};

// ---------------------------------------------------------------------------
// Parts of a result: small read-only records, one Python class each

struct Field {
  const char* name;
  const char* doc;
};

// The tag keeps the C++ types of the classes apart.
template <int Tag>
struct Part {
  py::tuple values;  // in the order of the class's fields
};

// "Name(a=1, b='x')" over the given attributes, leaving out those that are None.
inline std::string repr_of(const char* class_name, const std::vector<std::pair<const char*, py::object>>& shown) {
  std::string text = std::string(class_name) + "(";
  bool first = true;
  for (const auto& [name, value] : shown) {
    if (value.is_none()) continue;
    if (!first) text += ", ";
    first = false;
    text += name;
    text += "=";
    text += py::repr(value).cast<std::string>();
  }
  return text + ")";
}

template <int Tag>
void bind_part(py::module_& m, const char* name, const char* doc, const std::vector<Field>& fields,
               const std::vector<std::string>& shown) {
  py::class_<Part<Tag>> cls(m, name, doc);
  std::vector<std::pair<std::string, std::size_t>> shown_places;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    cls.def_property_readonly(
        fields[i].name, [i](const Part<Tag>& part) -> py::object { return part.values[i]; }, fields[i].doc);
    for (const std::string& wanted : shown)
      if (wanted == fields[i].name) shown_places.emplace_back(wanted, i);
  }
  const std::string class_name = name;
  cls.def("__repr__", [class_name, shown_places](const Part<Tag>& part) {
    std::vector<std::pair<const char*, py::object>> items;
    for (const auto& [field, place] : shown_places) items.emplace_back(field.c_str(), part.values[place]);
    return repr_of(class_name.c_str(), items);
  });
  cls.def(
      "__eq__",
      [](const Part<Tag>& part, const py::object& other) -> py::object {
        if (!py::isinstance<Part<Tag>>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(part.values.equal(other.cast<const Part<Tag>&>().values));
      },
      py::is_operator());
  cls.attr("__hash__") = py::none();
}


// The classes of the parts, one tag each.
enum PartTag {
  input_tag,
  primitive_tag,
  reduced_tag,
  axis_tag,
  pass_tag,
  candidate_tag,
  monoclinic_tag,
  derived_tag,
  lattice_cell_tag,
  relation_tag,
  verdict_tag,
  character_tag
};

}  // namespace kxpy
