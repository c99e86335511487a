// The solutions of a summary grouped by lattice: which solutions are one
// lattice, and which groups are supercells or subcells of which.
#pragma once

#include <string>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/derived.h"

namespace korvex {

// When two solutions are one lattice, and how far relations are sought.
struct GroupSettings {
  int index = 4;              // relations of index 2 up to this (1: none), at most limits::max_derived_index
  double length_tol = 0.002;  // edges, relative: above 0, at most max_length_tol
  double angle_tol = 0.2;     // angles, in degrees: above 0, at most max_angle_tol
  static constexpr double max_length_tol = 0.1;
  static constexpr double max_angle_tol = 10.0;
};

// One solution: its number (any, each once) and its cell with its centring
// letter.
struct SolutionCell {
  int number = 0;
  Cell cell = {};
  char centring = 'P';
};

// This group's lattice is a `relation` of the other group's lattice: a
// supercell of `index` times its volume, or a subcell of 1/index.
struct GroupRelation {
  int group = 0;
  DerivedKind relation = DerivedKind::supercell;
  int index = 0;
};

struct ReducedCell {
  Cell cell = {};
  double volume = 0.0;
};

// The setting every member of a group is put in: the conventional cell of
// the result of its first solution (its reduced cell where the analysis
// classified none), as the cell of those axes in that solution's metric,
// with the axes in terms of that solution's input axes.  A volume of 0
// where the analysis reached no reduced cell.
struct GroupSetting {
  Cell cell = {};
  double volume = 0.0;
  Matrix from_input = {};
};

// Solutions of one lattice.  What the group reports of its lattice is the
// analysis of its first solution, and its primitive reduced cell when the
// analysis reached it.
struct SolutionGroup {
  int group = 0;               // from 1, in the order of the first solutions
  std::vector<int> solutions;  // ascending
  Classification result;
  ReducedCell reduced;
  Precision precision = Precision::double_precision;  // of the analysis the result and reduced cell come from
  std::vector<GroupRelation> related;  // by group, each relation seen from both sides
  GroupSetting setting;                // the common setting of its members
};

// How far a member's cell, put in its group's setting, is from the setting's
// cell: the largest relative difference of an edge and the largest
// difference of an angle, in degrees.
struct Misfit {
  double edge = 0.0;
  double angle = 0.0;
};

// One solution in its group, and the change of axes that puts it in the
// group's setting: `to_group` carries its input axes into the axes of that
// setting, through the basis that the lattice match found.  For a solution
// whose analysis reached no reduced cell (a group of its own) `placed` is
// false and the others keep their defaults.
struct GroupMember {
  int solution = 0;
  int group = 0;
  bool placed = false;
  Matrix to_group = {};  // rows: the setting's axes in terms of the input axes
  Misfit misfit;
  std::string basis() const;  // to_group as text (see basis.h)
};

// The groups, and every solution as a member, in the order of their numbers.
struct Grouping {
  std::vector<SolutionGroup> groups;
  std::vector<GroupMember> members;
};

// The solutions grouped.  Each is analysed at `settings` (without its
// candidates) for its reduced cell, lattice and figure of merit.  Two
// solutions are one lattice when an integer matrix of determinant 1
// carries the reduced cell of the one into the reduced cell of the other
// with the edges within length_tol (relative) and the angles within
// angle_tol (degrees).  In the order of their numbers, a solution joins the
// first group whose first solution it is one lattice with, or starts a new
// group; a solution whose analysis did not reach a reduced cell makes a
// group of its own.  A group is a supercell of index n of another when one
// of the sublattices of index n of the other's first solution is one
// lattice with its own first solution (and the other then a subcell of it).
// Throws std::invalid_argument for a number given twice, or grouping or
// analysis settings out of range.
//
// A solution's group is found through an index over the lengths of the
// three shortest independent vectors of its lattice, which do not depend
// on the setting; every group that the match could accept is among those
// it hands out (see relate/lattice_index.h), so the groups and relations
// are those of trying every group, at a cost that grows with the number of
// solutions, not with the number of groups times it.
std::vector<SolutionGroup> group_solutions(const std::vector<SolutionCell>& solutions,
                                           const GroupSettings& grouping = {}, const Settings& settings = {});

// The same groups with each solution as a member, in the group's setting.
// A member's to_group is the group setting's axes (from_input of its
// first solution) carried over by the match: integral with determinant 1
// for a primitive member in a primitive setting, integral wherever the
// member is given primitive, and with the handedness of the input axes.
Grouping group_members(const std::vector<SolutionCell>& solutions, const GroupSettings& grouping = {},
                       const Settings& settings = {});

}  // namespace korvex
