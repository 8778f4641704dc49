/*
 * Registers the test enum, record and component under the names that content JSON uses. This
 * happens in the initializer of a constant, so no test has to call it. Recorder is left
 * unregistered, and CopyTest relies on that to check that such components are not copied.
 */
#include "CoreTestTypes.h"

namespace {
const bool registered = [] {
    using namespace cytest;
    cy::RegisterEnum<Colour>({{"Red", Colour::Red}, {"Green", Colour::Green}, {"Blue", Colour::Blue}});
    cy::RecordType<Tuning>("Tuning").Field("grip", &Tuning::grip).Field("level", &Tuning::level);
    cy::ComponentType<Sample>("Sample")
        .Field("count", &Sample::count)
        .Field("speed", &Sample::speed)
        .Field("flag", &Sample::flag)
        .Field("label", &Sample::label)
        .Field("colour", &Sample::colour)
        .Field("offset", &Sample::offset)
        .Field("numbers", &Sample::numbers)
        .Field("tuning", &Sample::tuning)
        .Field("tunings", &Sample::tunings)
        .Field("target", &Sample::target)
        .Field("anchor", &Sample::anchor)
        .Field("other", &Sample::other)
        .Field("prefab", &Sample::prefab);
    return true;
}();
}  // namespace
