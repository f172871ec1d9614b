// What status and check share: the reports of the chosen extensions and the words that
// describe a place and its value.
#pragma once

#include "associations/associations.h"
#include "console/console.h"

namespace console {

struct Reports {
  core::List<associations::EditCommandReport> items;
  associations::ReadCounts counts;
  // The registry answered none of the reads.
  bool NothingRead() const { return counts.answered == 0; }
};

void CollectReports(unsigned types, Reports* reports);

// "<place name> <key>" of a place.
void DescribePlace(Output* out, const associations::EditCommandReport& report, int place);

}  // namespace console
