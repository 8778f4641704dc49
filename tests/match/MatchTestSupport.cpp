/*
 * Registers TestModeManager with the base mode fields, so content JSON can name it.
 */
#include "MatchTestSupport.h"

#include "platform/core/Reflect.h"

namespace {
const bool registered = [] {
    cy::ComponentType<cy::matchtest::TestModeManager> type("TestModeManager");
    cy::AddModeManagerBaseFields(type);
    return true;
}();
}  // namespace
