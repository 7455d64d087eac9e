#pragma once
// What a document means to the updater: every field its parser fills, every
// row of each install-script section, in order.
#include <string>
#include <vector>

#include "update/document/update_info.h"

// The first difference between two parses, said for a maker ("VERSION: "1.0"
// became "2.0""); empty when they mean the same. The keys named in ignored
// (upper case, as written in a document) are left out.
std::string MeaningDifference(const UpdateInfo& before, const UpdateInfo& after,
                              const std::vector<std::string>& ignored);
