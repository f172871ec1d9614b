// What status and check share: the reports of the chosen extensions and the words that
// describe a place and its value.
#pragma once

#include "associations/associations.h"
#include "console/console.h"
#include "security/access.h"

namespace console {

struct Reports {
  core::List<associations::EditCommandReport> items;
  associations::ReadCounts counts;
  // A machine-wide winner's program that others than the administrators can change:
  // per item, -1 or an index into programChecks (each program is looked at once).
  core::List<int> programCheckOf;
  core::List<core::List<security::Finding>> programChecks;
  // Who else can change the item's program; null when nobody or not machine-wide.
  const core::List<security::Finding>* WritableBy(std::size_t item) const {
    int check = programCheckOf[item];
    return check >= 0 && programChecks[check].size() ? &programChecks[check] : nullptr;
  }
  // The edit entry works, the shell agrees, and no one but the administrators can change
  // what a machine-wide command starts.
  bool Fine(std::size_t item) const { return items[item].Fine() && items[item].shellAgrees && !WritableBy(item); }
  // The registry answered none of the reads.
  bool NothingRead() const { return counts.answered == 0; }
};

void CollectReports(const associations::TypeChoice& types, Reports* reports);

// "<place name> <key>" of a place.
void DescribePlace(Output* out, const associations::EditCommandReport& report, int place);

}  // namespace console
