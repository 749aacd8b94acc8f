// Field-by-field comparison of two loaded drawings or figures, naming the first
// difference; the round-trip tests use it to show what a rewrite changed.
#pragma once

#include <string>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"

namespace zumelto::test {

// Empty when the two hold the same header, tables, entities in the same order,
// definitions, images and MojiEncode; otherwise where they first differ, for example
// "EntMoji[3] field 12: \"ＭＳ 明朝\" vs \"Arial\"". Doubles compare bit for bit.
std::string FirstDifference(const TJwwData& a, const TJwwData& b);
// The same for two figures: their header (the scales of the layer groups included), then
// what FirstEntityDifference compares.
std::string FirstDifference(const TJwsData& a, const TJwsData& b);
// The same for the entity lists and definitions only.
std::string FirstEntityDifference(const JwEntities& a, const JwEntities& b);

}  // namespace zumelto::test
