// A hand-built analysis for the tests of the renderers: the pseudo-cubic cell
// 5 5 5 90 90 90.5, cubic within 0.5 degree, metrically C-centred
// orthorhombic, with one failed pass between.  Its values are those of the
// single-precision analysis, and are written as such.  The texts and settings
// the renderers show are computed as the analysis computes them.
#pragma once

#include "korvex/analysis.h"

namespace kx::testing {

inline korvex::Analysis pseudo_cubic_analysis() {
  using namespace korvex;
  Analysis a;
  a.settings.precision = Precision::single_precision;
  a.letter = 'X';
  a.input = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.5f};
  a.input_volume = 124.995f;
  a.primitive = a.input;
  a.primitive_volume = 124.995f;
  a.reduced = a.input;
  a.reduced_volume = 124.995f;
  a.reduced_from_input = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  a.axes = {Axis{{0, 0, 1}, {0, 0, 1}, 5.0f, 1, 0.0f},
            Axis{{1, 1, 0}, {1, 1, 0}, 7.04f, 2, 0.0f},
            Axis{{1, -1, 0}, {1, -1, 0}, 7.102f, 2, 0.0f},
            Axis{{0, 1, 0}, {0, 1, 0}, 5.0f, 1, 0.5f}};
  Pass cubic;
  cubic.axes_found = 4;
  cubic.axes_used = 4;
  cubic.system = CrystalSystem::cubic;
  cubic.succeeded = true;
  cubic.centring = Centring::P;
  cubic.cell = {5.0f, 5.0f, 5.0f, 89.5f, 90.0f, 90.0f};
  cubic.volume = 124.995f;
  cubic.from_input = {{{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}}};
  cubic.to_input = {{{0.0f, -0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}};
  cubic.fom = 0.5f;
  cubic.metrical = false;
  Pass hexagonal;
  hexagonal.axes_found = 4;
  hexagonal.axes_used = 3;
  hexagonal.system = CrystalSystem::hexagonal;
  hexagonal.succeeded = false;
  Pass orthorhombic;
  orthorhombic.axes_found = 4;
  orthorhombic.axes_used = 3;
  orthorhombic.system = CrystalSystem::orthorhombic;
  orthorhombic.succeeded = true;
  orthorhombic.centring = Centring::C;
  orthorhombic.cell = {7.04f, 7.102f, 5.0f, 90.0f, 90.0f, 90.0f};
  orthorhombic.volume = 249.99f;
  orthorhombic.from_input = {{{1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  orthorhombic.to_input = {{{0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  orthorhombic.fom = 0.0f;
  orthorhombic.metrical = true;
  a.passes = {cubic, hexagonal, orthorhombic};
  // What the renderers show, as the analysis computes it; a test that
  // changes the passes or candidates computes it again.
  describe_result(a);
  return a;
}

}  // namespace kx::testing
