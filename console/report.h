// What status and check share: the reports of the chosen extensions and the words that
// describe a place and its value.
#pragma once

#include "associations/associations.h"
#include "console/console.h"
#include "editors/editors.h"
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
  // Per item: what replaces a winner's program that is gone (reason kNone when nothing
  // does, or the program is there), and the command repair would write for it.
  core::List<editors::Replacement> replacements;
  core::List<editors::RepairedCommand> repairs;
  const editors::Replacement* ReplacementOf(std::size_t item) const {
    return item < replacements.size() && replacements[item].reason != editors::ReplacementReason::kNone
               ? &replacements[item]
               : nullptr;
  }
  bool Missing(std::size_t item) const { return items[item].winner >= 0 && !items[item].programExists; }
  // The edit entry works, the shell agrees, and no one but the administrators can change
  // what a machine-wide command starts.
  bool Fine(std::size_t item) const { return items[item].Fine() && items[item].shellAgrees && !WritableBy(item); }
  // The registry answered none of the reads.
  bool NothingRead() const { return counts.answered == 0; }
};

void CollectReports(const associations::TypeChoice& types, Reports* reports);

// "  <what replaces it>" of an item whose program is gone, two lines for people.
void AppendReplacementText(Output* out, const Reports& reports, std::size_t item);
// {"path", "name", "version", "reason", "command", "type", "alias"} or null.
void AppendReplacementJson(Output* out, const editors::Replacement* replacement, const editors::RepairedCommand* repair);
// "26.1.0.0".
void AppendFileVersion(Output* out, const editors::FileVersion& version);

// "<place name> <key>" of a place.
void DescribePlace(Output* out, const associations::EditCommandReport& report, int place);

}  // namespace console
