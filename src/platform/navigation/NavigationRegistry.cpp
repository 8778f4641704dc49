/*
 * Describes the navigation build settings, the surface and the agent to the reflection layer,
 * pairing each field's name with a pointer to its member. The static at the end of the file calls
 * Register during program start-up, and a later call finds the work done.
 */
#include "platform/navigation/NavigationRegistry.h"

#include "platform/core/Reflect.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshBuildSettings.h"
#include "platform/navigation/NavMeshSurface.h"

namespace cy {

void NavigationRegistry::Register() {
    // A function-local static runs its initializer once, even if several threads arrive together,
    // so repeated calls add no second description.
    static const bool done = [] {
        using S = NavMeshBuildSettings;
        // The settings type and the enum are described ahead of NavMeshSurface, which has a field
        // of each. A member without a Field entry is not described here, so a new one needs its
        // own line.
        RecordType<S>("NavMeshBuildSettings")
            .Field("cellSize", &S::cellSize)
            .Field("cellHeight", &S::cellHeight)
            .Field("agentRadius", &S::agentRadius)
            .Field("agentHeight", &S::agentHeight)
            .Field("agentMaxClimb", &S::agentMaxClimb)
            .Field("agentMaxSlope", &S::agentMaxSlope)
            .Field("regionMinSize", &S::regionMinSize)
            .Field("regionMergeSize", &S::regionMergeSize)
            .Field("edgeMaxLength", &S::edgeMaxLength)
            .Field("edgeMaxError", &S::edgeMaxError)
            .Field("vertsPerPoly", &S::vertsPerPoly)
            .Field("detailSampleDistance", &S::detailSampleDistance)
            .Field("detailSampleMaxError", &S::detailSampleMaxError);
        RegisterEnum<NavCollectObjects>({{"All", NavCollectObjects::All}, {"Children", NavCollectObjects::Children}});

        using N = NavMeshSurface;
        ComponentType<N>("NavMeshSurface")
            .Field("collectObjects", &N::collectObjects)
            .Field("layerMask", &N::layerMask)
            .Field("settings", &N::settings)
            .Field("maxAgents", &N::maxAgents)
            .Field("buildOnStart", &N::buildOnStart)
            .Field("useCache", &N::useCache);

        using A = NavMeshAgent;
        ComponentType<A>("NavMeshAgent")
            .Field("radius", &A::radius)
            .Field("height", &A::height)
            .Field("speed", &A::speed)
            .Field("acceleration", &A::acceleration)
            .Field("angularSpeed", &A::angularSpeed)
            .Field("stoppingDistance", &A::stoppingDistance)
            .Field("autoBraking", &A::autoBraking)
            .Field("avoidancePriority", &A::avoidancePriority)
            .Field("updatePosition", &A::updatePosition)
            .Field("updateRotation", &A::updateRotation);
        // The value itself carries nothing; it gives the static something to hold, so that the
        // lambda runs as its initializer.
        return true;
    }();
    (void)done;
}

namespace {
// Content may be loaded before any navigation component exists.
const bool g_registered = (NavigationRegistry::Register(), true);
}  // namespace

}  // namespace cy
