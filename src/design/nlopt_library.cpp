/*
 * Defines the C functions that nlopt.hpp calls and forwards each to the NLopt library, which is
 * opened at run time. The first use of library() opens it and fills one table of function pointers
 * that all later calls share, and load_nlopt reports whether this worked. The forwarders call
 * through the pointers without testing them, so load_nlopt has to succeed first. Another nlopt_
 * function used through nlopt.hpp needs a pointer, a lookup and a forwarder here.
 */
#include "design/nlopt_library.hpp"

#include <dlfcn.h>
#include <nlopt.h>

#include <string>

namespace quadcalc {
namespace {

// The library's soname, as its Debian package installs it.
constexpr const char* nlopt_soname = "libnlopt.so.0";

// Every function of the C library that nlopt.hpp's classes call.
struct NloptLibrary {
  // Empty means that every function was found; load_nlopt tests nothing else.
  std::string error;
  // The types are taken from nlopt.h's own declarations, so a pointer always has the signature of
  // the header the program is compiled with.
  decltype(&::nlopt_create) create = nullptr;
  decltype(&::nlopt_destroy) destroy = nullptr;
  decltype(&::nlopt_get_dimension) get_dimension = nullptr;
  decltype(&::nlopt_get_errmsg) get_errmsg = nullptr;
  decltype(&::nlopt_optimize) optimize = nullptr;
  decltype(&::nlopt_set_force_stop) set_force_stop = nullptr;
  decltype(&::nlopt_set_ftol_rel) set_ftol_rel = nullptr;
  decltype(&::nlopt_set_initial_step) set_initial_step = nullptr;
  decltype(&::nlopt_set_lower_bounds) set_lower_bounds = nullptr;
  decltype(&::nlopt_set_maxeval) set_maxeval = nullptr;
  decltype(&::nlopt_set_min_objective) set_min_objective = nullptr;
  decltype(&::nlopt_set_munge) set_munge = nullptr;
  decltype(&::nlopt_set_upper_bounds) set_upper_bounds = nullptr;
  decltype(&::nlopt_set_xtol_abs) set_xtol_abs = nullptr;
};

template <typename Function>
void find(void* handle, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  // Only the first missing name is kept; later ones do not overwrite it.
  if (function == nullptr && error.empty()) error = std::string(nlopt_soname) + " lacks " + name;
}

NloptLibrary opened() {
  NloptLibrary library;
  // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load and not a
  // search already under way. RTLD_LOCAL keeps its nlopt_ names from being offered to libraries
  // loaded later. The handle is never closed, because the pointers must stay valid until the
  // program ends.
  void* handle = dlopen(nlopt_soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, from which no string may be built.
    const char* why = dlerror();
    library.error = why != nullptr ? why : std::string("cannot load ") + nlopt_soname;
    return library;
  }
  std::string& error = library.error;
  find(handle, "nlopt_create", library.create, error);
  find(handle, "nlopt_destroy", library.destroy, error);
  find(handle, "nlopt_get_dimension", library.get_dimension, error);
  find(handle, "nlopt_get_errmsg", library.get_errmsg, error);
  find(handle, "nlopt_optimize", library.optimize, error);
  find(handle, "nlopt_set_force_stop", library.set_force_stop, error);
  find(handle, "nlopt_set_ftol_rel", library.set_ftol_rel, error);
  find(handle, "nlopt_set_initial_step", library.set_initial_step, error);
  find(handle, "nlopt_set_lower_bounds", library.set_lower_bounds, error);
  find(handle, "nlopt_set_maxeval", library.set_maxeval, error);
  find(handle, "nlopt_set_min_objective", library.set_min_objective, error);
  find(handle, "nlopt_set_munge", library.set_munge, error);
  find(handle, "nlopt_set_upper_bounds", library.set_upper_bounds, error);
  find(handle, "nlopt_set_xtol_abs", library.set_xtol_abs, error);
  return library;
}

// Loaded once, by whichever search thread comes first; the others wait for it.
const NloptLibrary& library() {
  // A failed load is stored like a good one, so it is not tried again while the program runs.
  static const NloptLibrary loaded = opened();
  return loaded;
}

}  // namespace

Checked load_nlopt() {
  if (!library().error.empty())
    return Failure{status_failure, "cannot load NLopt, the optimizer's search: " + library().error};
  return Done{};
}

}  // namespace quadcalc

// The C library's functions, as nlopt.hpp calls them; load_nlopt() has succeeded before any
// search makes an nlopt::opt, so every pointer is there.
extern "C" {

nlopt_opt nlopt_create(nlopt_algorithm algorithm, unsigned n) {
  // The create called here is the pointer found by dlsym in the library's handle, so the call does
  // not come back to this function.
  return quadcalc::library().create(algorithm, n);
}
void nlopt_destroy(nlopt_opt opt) {
  quadcalc::library().destroy(opt);
}
unsigned nlopt_get_dimension(const nlopt_opt opt) {
  return quadcalc::library().get_dimension(opt);
}
const char* nlopt_get_errmsg(nlopt_opt opt) {
  return quadcalc::library().get_errmsg(opt);
}
nlopt_result nlopt_optimize(nlopt_opt opt, double* x, double* opt_f) {
  return quadcalc::library().optimize(opt, x, opt_f);
}
nlopt_result nlopt_set_force_stop(nlopt_opt opt, int val) {
  return quadcalc::library().set_force_stop(opt, val);
}
nlopt_result nlopt_set_ftol_rel(nlopt_opt opt, double tol) {
  return quadcalc::library().set_ftol_rel(opt, tol);
}
nlopt_result nlopt_set_initial_step(nlopt_opt opt, const double* dx) {
  return quadcalc::library().set_initial_step(opt, dx);
}
nlopt_result nlopt_set_lower_bounds(nlopt_opt opt, const double* lb) {
  return quadcalc::library().set_lower_bounds(opt, lb);
}
nlopt_result nlopt_set_maxeval(nlopt_opt opt, int maxeval) {
  return quadcalc::library().set_maxeval(opt, maxeval);
}
nlopt_result nlopt_set_min_objective(nlopt_opt opt, nlopt_func f, void* f_data) {
  return quadcalc::library().set_min_objective(opt, f, f_data);
}
// nlopt.hpp passes hooks here that free or copy its callback data along with an optimizer; there
// is no result to hand back.
void nlopt_set_munge(nlopt_opt opt, nlopt_munge munge_on_destroy, nlopt_munge munge_on_copy) {
  quadcalc::library().set_munge(opt, munge_on_destroy, munge_on_copy);
}
nlopt_result nlopt_set_upper_bounds(nlopt_opt opt, const double* ub) {
  return quadcalc::library().set_upper_bounds(opt, ub);
}
nlopt_result nlopt_set_xtol_abs(nlopt_opt opt, const double* tol) {
  return quadcalc::library().set_xtol_abs(opt, tol);
}

}  // extern "C"
