// Signals that arrive while the module works without the interpreter lock:
// their handlers run when the work looks for them, and the error one raises
// (the KeyboardInterrupt of Ctrl-C) is raised once the lock is held again.
#pragma once

#include "module.h"

namespace korvex::python {

class PendingError {
 public:
  PendingError() = default;
  PendingError(const PendingError&) = delete;
  PendingError& operator=(const PendingError&) = delete;
  // With the interpreter lock held, as every owner of one is destroyed.
  ~PendingError() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
  }

  // Without the interpreter lock: takes it and runs the handlers of the
  // signals that arrived (the main thread only, as the interpreter does);
  // true when one raised, whose error is then kept.
  bool check_signals() {
    const py::gil_scoped_acquire hold;
    if (PyErr_CheckSignals() == 0) return false;
    if (type_ == nullptr) PyErr_Fetch(&type_, &value_, &traceback_);
    else PyErr_Clear();
    return true;
  }

  // With the interpreter lock held: raises the error kept, if any.
  void raise_if_any() {
    if (type_ == nullptr) return;
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
    throw py::error_already_set();
  }

 private:
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

}  // namespace korvex::python
