// What a drawing should look like after it is written in the version it was read in and
// read back: the documented normalisations of the writer, applied to the model directly.
// Each rule that changes something is named, so a test can say why a rewrite differs.
#pragma once

#include <set>
#include <string>

#include "archive/jwwdata.h"

namespace zumelto::test {

// Applies the writer's normalisations for version ver to d (a loaded drawing) and
// returns the names of the rules that changed something.
std::set<std::string> ExpectAfterRewrite(TJwwData& d, int ver);
// The part that drawings and figures share: entities, definitions and images (which the
// writer keeps as read).
std::set<std::string> ExpectEntitiesAfterRewrite(JwEntities& d, int ver);

}  // namespace zumelto::test
