// One result as Python gets it: the library's result, held as it is, with
// read-only properties for the values of its headline (status, lattice,
// cell, ...), and its JSON text written when asked for.  The parts of a
// result (its cells, axes, passes, candidates, ...) and its dictionary come
// from the JSON of the library's writer, the one schema of a result: the
// writer writes it with every whole real as "90.0", and the reader here makes
// Python's objects of it, a float for every real and an int for every integer,
// as json.loads makes them.  The reals of a single-precision result there are
// the shortest decimals of its floats, the same as the columns of
// analyse_many carry (Reals).
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "module.h"

namespace korvex::python {

std::string result_json(const Result& r, korvex::JsonOptions options) {
  if (!r.analysis) return korvex::unreadable_json(r.source ? r.source->solution : 0, r.line, r.message);
  return korvex::to_json(*r.analysis, r.source ? &*r.source : nullptr, options);
}

std::string result_data(const Result& r) { return result_json(r, {.whole_reals_with_point = true}); }

namespace {

// A new reference as an object; the Python error when there is none.
py::object owned(PyObject* made) {
  if (made == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(made);
}

// A decimal without an exponent, D / 10^k with D below 2^53 and k at most
// 22: both exact doubles, so one division rounds it correctly, as reading
// the text does.  False for any other text, which is read in full.
bool exact_decimal(const char* p, const char* end, double& value) {
  static constexpr std::array<double, 23> tens = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int places = 0, count = 0;
  bool point = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++places;
    } else {
      return false;
    }
  }
  if (count == 0 || places > 22) return false;
  value = static_cast<double>(digits) / tens[static_cast<std::size_t>(places)];
  if (negative) value = -value;
  return true;
}

// Objects made of short texts, kept by their text: the names of members,
// and the numbers and words a result repeats (90.0, 0.0, the edges, 'oC').
// Each place keeps the last text that came there and its object.
class TextCache {
 public:
  TextCache() = default;
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;
  ~TextCache() {
    for (Entry& e : entries_) Py_XDECREF(e.made);
  }
  static constexpr std::size_t kLongest = 24;

  // The object kept for `text` (a borrowed reference), or null.
  PyObject* find(std::string_view text, std::size_t& place) const {
    std::uint32_t h = 2166136261u;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    place = h % entries_.size();
    const Entry& e = entries_[place];
    if (e.made != nullptr && e.size == text.size() && std::memcmp(e.text, text.data(), text.size()) == 0) return e.made;
    return nullptr;
  }
  // Keeps `made` (a new reference, taken over) for `text` at `place`.
  PyObject* keep(std::string_view text, std::size_t place, PyObject* made) {
    Entry& e = entries_[place];
    Py_XDECREF(e.made);
    e.made = made;
    e.size = text.size();
    std::memcpy(e.text, text.data(), text.size());
    return made;
  }

 private:
  struct Entry {
    PyObject* made = nullptr;
    std::size_t size = 0;
    char text[kLongest];
  };
  std::array<Entry, 256> entries_{};
};

// Python's objects of a JSON text of the writer, as json.loads makes them
// (objects as dicts, arrays as lists); every number with a point or an
// exponent a float, every other an int.  The names of members are made once
// and kept; a real or a short string made is handed out again for the same
// text (Python's floats and strings do not change).
class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  py::object document() {
    py::object v = value();
    skip_blanks();
    if (p_ != end_) fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw py::value_error(std::string("korvex: not a JSON text of a result: ") + what);
  }

  void skip_blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool take(char c) {
    skip_blanks();
    if (p_ != end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  void expect(char c) {
    if (!take(c)) fail("a character missing");
  }

  bool word(std::string_view w) {
    if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  py::object value() {
    skip_blanks();
    if (p_ == end_) fail("a value missing");
    switch (*p_) {
      case '{': return object();
      case '[': return array();
      case '"': return owned(string());
      case 't':
        if (word("true")) return py::reinterpret_borrow<py::object>(Py_True);
        break;
      case 'f':
        if (word("false")) return py::reinterpret_borrow<py::object>(Py_False);
        break;
      case 'n':
        if (word("null")) return py::none();
        break;
      default: return number();
    }
    fail("an unknown word");
  }

  py::object object() {
    ++p_;
    py::object d = owned(PyDict_New());
    if (take('}')) return d;
    do {
      skip_blanks();
      if (p_ == end_ || *p_ != '"') fail("a member name missing");
      PyObject* name = key();
      expect(':');
      const py::object v = value();
      if (PyDict_SetItem(d.ptr(), name, v.ptr()) != 0) throw py::error_already_set();
    } while (take(','));
    expect('}');
    return d;
  }

  // The items gathered at their depth (items_ grows while they are read, so
  // it is indexed afresh each time), then made a list of their count.
  py::object array() {
    ++p_;
    const std::size_t depth = depth_++;
    if (items_.size() <= depth) items_.emplace_back();
    items_[depth].clear();
    if (!take(']')) {
      do {
        py::object item = value();
        items_[depth].push_back(std::move(item));
      } while (take(','));
      expect(']');
    }
    std::vector<py::object>& items = items_[depth];
    py::object list = owned(PyList_New(static_cast<Py_ssize_t>(items.size())));
    for (std::size_t k = 0; k < items.size(); ++k)
      PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(k), items[k].release().ptr());
    items.clear();
    --depth_;
    return list;
  }

  // A member name: made once per name for the life of the module.
  PyObject* key() {
    const char* const start = ++p_;
    while (p_ != end_ && *p_ != '"' && *p_ != '\\') ++p_;
    if (p_ == end_ || *p_ == '\\') {
      p_ = start - 1;
      PyObject* made = string();
      names_made_.push_back(owned(made));
      return made;
    }
    const std::string_view name(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    if (name.size() > TextCache::kLongest) {
      names_made_.push_back(owned(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()))));
      return names_made_.back().ptr();
    }
    static TextCache* const names = new TextCache;  // for the life of the module, under the interpreter lock
    std::size_t place = 0;
    if (PyObject* kept = names->find(name, place)) return kept;
    PyObject* made =
        owned(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()))).release().ptr();
    PyUnicode_InternInPlace(&made);
    return names->keep(name, place, made);
  }

  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::uint32_t hex4() {
    if (end_ - p_ < 4) fail("a short escape");
    std::uint32_t code = 0;
    const auto [last, error] = std::from_chars(p_, p_ + 4, code, 16);
    if (error != std::errc() || last != p_ + 4) fail("a bad escape");
    p_ += 4;
    return code;
  }

  // A string, its escapes read as json.loads reads them (a lone surrogate
  // too); a new reference.
  PyObject* string() {
    const char* const start = ++p_;
    while (p_ != end_ && *p_ != '"' && *p_ != '\\') ++p_;
    if (p_ == end_) fail("an unterminated string");
    if (*p_ == '"') {
      const std::string_view text(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      if (text.size() > TextCache::kLongest)
        return owned(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict")).release().ptr();
      std::size_t place = 0;
      PyObject* kept = made_.find(text, place);
      if (kept == nullptr)
        kept = made_.keep(text, place,
                          owned(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"))
                              .release()
                              .ptr());
      Py_INCREF(kept);
      return kept;
    }
    std::string text(start, p_);
    while (true) {
      if (p_ == end_) fail("an unterminated string");
      const char c = *p_++;
      if (c == '"') break;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (p_ == end_) fail("an unterminated string");
      const char e = *p_++;
      switch (e) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case '/': text += '/'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u': {
          std::uint32_t code = hex4();
          if (code >= 0xD800 && code < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const char* const back = p_;
            p_ += 2;
            const std::uint32_t low = hex4();
            if (low >= 0xDC00 && low < 0xE000) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              p_ = back;
            }
          }
          append_utf8(text, code);
          break;
        }
        default: fail("an unknown escape");
      }
    }
    return owned(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass"))
        .release()
        .ptr();
  }

  py::object number() {
    const char* const start = p_;
    bool real = false;
    while (p_ != end_) {
      const char c = *p_;
      if (c == '.' || c == 'e' || c == 'E') {
        real = true;
      } else if (!((c >= '0' && c <= '9') || c == '-' || c == '+')) {
        break;
      }
      ++p_;
    }
    if (p_ == start) fail("an unknown word");
    if (!real) {
      long long n = 0;
      const auto [last, error] = std::from_chars(*start == '+' ? start + 1 : start, p_, n);
      if (error == std::errc() && last == p_) return owned(PyLong_FromLongLong(n));
      const std::string digits(start, p_);
      return owned(PyLong_FromString(digits.c_str(), nullptr, 10));
    }
    const std::string_view text(start, static_cast<std::size_t>(p_ - start));
    std::size_t place = 0;
    PyObject* kept = text.size() <= TextCache::kLongest ? made_.find(text, place) : nullptr;
    if (kept != nullptr) return py::reinterpret_borrow<py::object>(kept);
    double v = 0.0;
    if (!exact_decimal(start, p_, v)) {
      const auto [last, error] = std::from_chars(start, p_, v);
      if (last != p_ || (error != std::errc() && error != std::errc::result_out_of_range)) fail("a bad number");
      if (error == std::errc::result_out_of_range) v = std::strtod(std::string(start, p_).c_str(), nullptr);
    }
    py::object made = owned(PyFloat_FromDouble(v));
    if (text.size() <= TextCache::kLongest) made_.keep(text, place, made.inc_ref().ptr());
    return made;
  }

  const char* p_;
  const char* end_;
  std::vector<std::vector<py::object>> items_;  // the items of the arrays being read, one list per depth
  std::size_t depth_ = 0;
  std::vector<py::object> names_made_;           // names with escapes, kept while reading
  TextCache made_;  // the reals and short strings of this text
};

// The text between quotes of a JSON string that starts at `p`: its end.
const char* string_end(const char* p, const char* end) {
  for (++p; p != end && *p != '"'; ++p)
    if (*p == '\\' && p + 1 != end) ++p;
  return p == end ? end : p + 1;
}

// ---------------------------------------------------------------------------
// The headline of a result: the values of its JSON members, read from the
// result itself

py::object real_object(double value, const Reals& reals) {
  if (!std::isfinite(value)) return py::none();
  return owned(PyFloat_FromDouble(reals(value)));
}

template <std::size_t N>
py::object reals_tuple(const std::array<double, N>& values, const Reals& reals) {
  py::tuple out(N);
  for (std::size_t k = 0; k < N; ++k)
    PyTuple_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), real_object(values[k], reals).release().ptr());
  return out;
}

py::object matrix_tuple(const korvex::Matrix& m, const Reals& reals) {
  return py::make_tuple(reals_tuple(m[0], reals), reals_tuple(m[1], reals), reals_tuple(m[2], reals));
}

// The headline of the result, as the JSON shows it.
const korvex::Outcome* outcome(const Result& r) {
  return r.analysis && r.analysis->outcome ? &*r.analysis->outcome : nullptr;
}

template <class Value>
py::object from_outcome(const Result& r, Value value) {
  const korvex::Outcome* pass = outcome(r);
  if (pass == nullptr) return py::none();
  const Reals reals(single_precision(r.analysis->settings));
  return py::object(value(*pass, reals));
}

}  // namespace

py::object members_of_data(std::string_view data) { return Reader(data).document(); }

std::string json_of_data(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  const char* p = data.data();
  const char* const end = p + data.size();
  while (p != end) {
    if (*p == '"') {
      const char* const after = string_end(p, end);
      out.append(p, after);
      p = after;
      continue;
    }
    // A number whose text ends ".0": a whole real, written without them.
    if (*p == '.' && end - p >= 2 && p[1] == '0' && (end - p == 2 || p[2] == ',' || p[2] == ']' || p[2] == '}') &&
        !out.empty() && out.back() >= '0' && out.back() <= '9') {
      p += 2;
      continue;
    }
    out += *p++;
  }
  return out;
}

void bind_results(py::module_& m) {
  py::class_<Result>(m, "Result",
                     "The library's result of one analysis, held as it is: the values of its headline as "
                     "read-only properties, its JSON text when asked for.")
      .def_property_readonly("status",
                             [](const Result& r) {
                               return r.analysis ? std::string(korvex::status_name(r.analysis->status))
                                                 : std::string("unreadable");
                             })
      .def_property_readonly("message",
                             [](const Result& r) -> py::object {
                               if (!r.analysis) return py::str(r.message);
                               if (r.analysis->status == korvex::Status::analysed) return py::none();
                               return py::str(korvex::status_message(*r.analysis));
                             })
      .def_property_readonly("solution",
                             [](const Result& r) -> py::object {
                               if (!r.source || r.source->solution <= 0) return py::none();
                               return py::int_(r.source->solution);
                             })
      .def_property_readonly("title",
                             [](const Result& r) -> py::object {
                               if (!r.analysis || !r.source || r.source->solution <= 0) return py::none();
                               return record_text(r.source->title);
                             })
      .def_property_readonly("line",
                             [](const Result& r) -> py::object {
                               return r.analysis ? py::object(py::none()) : py::object(py::int_(r.line));
                             })
      .def_property_readonly("lattice",
                             [](const Result& r) {
                               return from_outcome(r, [&r](const korvex::Outcome& p, const Reals&) {
                                 return py::str(korvex::shown_lattice(p.system, p.centring, r.analysis->settings.precision));
                               });
                             })
      .def_property_readonly("metrical",
                             [](const Result& r) {
                               return from_outcome(r, [](const korvex::Outcome& p, const Reals&) {
                                 return py::bool_(p.metrical);
                               });
                             })
      .def_property_readonly(
          "fom",
          [](const Result& r) {
            return from_outcome(r, [](const korvex::Outcome& p, const Reals& reals) { return real_object(p.fom, reals); });
          })
      .def_property_readonly(
          "cell",
          [](const Result& r) {
            return from_outcome(r, [](const korvex::Outcome& p, const Reals& reals) { return reals_tuple(p.cell, reals); });
          })
      .def_property_readonly("volume",
                             [](const Result& r) {
                               return from_outcome(r, [](const korvex::Outcome& p, const Reals& reals) {
                                 return real_object(p.volume, reals);
                               });
                             })
      .def_property_readonly("from_input",
                             [](const Result& r) {
                               return from_outcome(r, [](const korvex::Outcome& p, const Reals& reals) {
                                 return matrix_tuple(p.from_input, reals);
                               });
                             })
      .def_property_readonly(
          "basis",
          [](const Result& r) {
            return from_outcome(r, [](const korvex::Outcome& p, const Reals&) { return py::str(p.basis); });
          })
      .def("to_json", [](const Result& r) { return result_json(r); },
           "The JSON text of the korvex command (one line, no end of line).")
      .def("data", &result_data, "The JSON text with every whole real written with its point (90.0).")
      .def("to_dict", [](const Result& r) { return members_of_data(result_data(r)); },
           "The JSON object as json.loads reads it, every real a float.");

  m.def(
      "members", [](const py::str& data) { return members_of_data(data.cast<std::string_view>()); }, py::arg("data"),
      "The objects of a JSON text whose whole reals have their point: a float for every real.");
  m.def(
      "json_of_data", [](const py::str& data) { return json_of_data(data.cast<std::string_view>()); },
      py::arg("data"), "The JSON text of the korvex command of such a text: its whole reals without their point.");
}

Reals::Reals(bool single) : single_(single) {
  if (single_) bits_.fill(0x7FFFFFFFu);  // a NaN, which never comes here
}

// The shortest decimal of the float is D * 10^E with D of at most nine
// digits; while |E| <= 22 both factors are exact doubles, so one
// multiplication or division rounds it correctly.  Whole numbers below 2^24
// are their own shortest decimal.
double Reals::shortest(double value) const {
  const auto number = static_cast<float>(value);
  if (std::abs(number) < 16777216.0f && std::trunc(number) == number) return static_cast<double>(number);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  const std::size_t place = (bits ^ (bits >> 11) ^ (bits >> 22)) % remembered;
  if (bits_[place] == bits) return values_[place];

  char text[32];
  const char* const end = std::to_chars(text, text + sizeof text, number).ptr;
  const char* c = text;
  const bool negative = *c == '-';
  if (negative) ++c;
  std::uint64_t digits = 0;
  int exponent = 0;
  bool point = false;
  for (; c != end && *c != 'e'; ++c) {
    if (*c == '.') {
      point = true;
      continue;
    }
    digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
    if (point) --exponent;
  }
  if (c != end) exponent += std::atoi(c + 1);
  static constexpr std::array<double, 23> powers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double result = 0.0;
  if (exponent >= -22 && exponent <= 22 && digits < (std::uint64_t{1} << 53)) {
    const auto d = static_cast<double>(digits);
    result = exponent >= 0 ? d * powers[static_cast<std::size_t>(exponent)]
                           : d / powers[static_cast<std::size_t>(-exponent)];
    if (negative) result = -result;
  } else {
    std::from_chars(text, end, result);
  }
  bits_[place] = bits;
  values_[place] = result;
  return result;
}

std::string trimmed_title(const std::string& title) {
  const std::size_t end = title.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : title.substr(0, end + 1);
}

}  // namespace korvex::python
