/*
 * Gives the vehicle components' fields names that content can use, by handing each type's member
 * pointers to the reflection tables. Register holds all the descriptions, and a namespace-scope
 * constant at the end calls it while the program's statics are initialised. WheelSettings comes
 * ahead of VehiclePhysics, whose wheels field is a list of them, and the camera's Mode names come
 * ahead of the field that uses them. A member without an entry here is not described, so it keeps
 * its C++ default.
 */
#include "platform/vehicle/VehicleRegistry.h"

#include "platform/core/Reflect.h"
#include "platform/vehicle/TyreEffects.h"
#include "platform/vehicle/VehicleAudio.h"
#include "platform/vehicle/VehicleCameraRig.h"
#include "platform/vehicle/VehicleDrivingInput.h"
#include "platform/vehicle/VehiclePhysics.h"

namespace cy {

// The work sits in the initialiser of a function-local static, which the language runs once, even
// if threads arrive together. Whoever calls first does the registration, be it g_registered or
// other start-up code, and later calls return at once.
void VehicleRegistry::Register() {
    static const bool done = [] {
        using W = WheelSettings;
        // Described as a record and not as a component, because wheels are plain values held
        // inside a VehiclePhysics.
        RecordType<W>("WheelSettings")
            .Field("position", &W::position)
            .Field("radius", &W::radius)
            .Field("suspensionTravel", &W::suspensionTravel)
            .Field("suspensionStiffness", &W::suspensionStiffness)
            .Field("suspensionDamping", &W::suspensionDamping)
            .Field("steered", &W::steered)
            .Field("driven", &W::driven)
            .Field("enabled", &W::enabled);

        using V = VehiclePhysics;
        // The four driver's controls, steerInput to handbrakeInput, are left out on purpose of
        // this list: they are run-time values rewritten every step, not handling. A new handling
        // field needs its own entry here as well as its declaration.
        ComponentType<V>("VehiclePhysics")
            .Field("maxSpeedForward", &V::maxSpeedForward)
            .Field("maxSpeedReverse", &V::maxSpeedReverse)
            .Field("maxDriveForce", &V::maxDriveForce)
            .Field("maxBrakeForce", &V::maxBrakeForce)
            .Field("maxHandbrakeForce", &V::maxHandbrakeForce)
            .Field("tireFriction", &V::tireFriction)
            .Field("maxSteerAngle", &V::maxSteerAngle)
            .Field("steerSpeed", &V::steerSpeed)
            .Field("aerodynamicDownforce", &V::aerodynamicDownforce)
            .Field("antiRoll", &V::antiRoll)
            .Field("rollingResistance", &V::rollingResistance)
            .Field("rollInfluence", &V::rollInfluence)
            .Field("tractionControl", &V::tractionControl)
            .Field("tractionControlRatio", &V::tractionControlRatio)
            .Field("brakeAssist", &V::brakeAssist)
            .Field("brakeAssistRatio", &V::brakeAssistRatio)
            .Field("steeringLimit", &V::steeringLimit)
            .Field("steeringLimitRatio", &V::steeringLimitRatio)
            .Field("steeringAssist", &V::steeringAssist)
            .Field("steeringAssistRatio", &V::steeringAssistRatio)
            .Field("driveBalance", &V::driveBalance)
            .Field("impactInterval", &V::impactInterval)
            .Field("impactThreshold", &V::impactThreshold)
            .Field("wheels", &V::wheels)
            .Field("wheelLayerMask", &V::wheelLayerMask);

        using I = VehicleDrivingInput;
        ComponentType<I>("VehicleDrivingInput")
            .Field("steerAxis", &I::steerAxis)
            .Field("throttleAxis", &I::throttleAxis)
            .Field("handbrakeAxis", &I::handbrakeAxis);

        using T = TyreEffects;
        ComponentType<T>("TyreEffects")
            .Field("markWidth", &T::markWidth)
            .Field("minSlip", &T::minSlip)
            .Field("maxSlip", &T::maxSlip)
            .Field("maxSegments", &T::maxSegments);

        using A = VehicleAudio;
        ComponentType<A>("VehicleAudio")
            .Field("minEnginePitch", &A::minEnginePitch)
            .Field("maxEnginePitch", &A::maxEnginePitch)
            .Field("maxPending", &A::maxPending);

        // Pairs each name with its enum value, so the mode field has names to go by; a new mode
        // needs a pair here too.
        RegisterEnum<VehicleCameraRig::Mode>(
            {{"SmoothFollow", VehicleCameraRig::Mode::SmoothFollow}, {"LookAt", VehicleCameraRig::Mode::LookAt}});
        using C = VehicleCameraRig;
        ComponentType<C>("VehicleCameraRig")
            .Field("target", &C::target)
            .Field("cameraTransform", &C::cameraTransform)
            .Field("mode", &C::mode)
            .Field("distance", &C::distance)
            .Field("height", &C::height)
            .Field("viewHeightRatio", &C::viewHeightRatio)
            .Field("followVelocity", &C::followVelocity)
            .Field("followDamping", &C::followDamping)
            .Field("autoFieldOfView", &C::autoFieldOfView)
            .Field("targetRadius", &C::targetRadius)
            .Field("damping", &C::damping)
            .Field("minimumFieldOfView", &C::minimumFieldOfView)
            .Field("maximumFieldOfView", &C::maximumFieldOfView)
            .Field("fieldOfView", &C::fieldOfView);
        // The value carries no result; it only gives the static something to be initialised with.
        return true;
    }();
    (void)done;
}

namespace {
// Content may be loaded before any vehicle exists.
const bool g_registered = (VehicleRegistry::Register(), true);
}  // namespace

}  // namespace cy
