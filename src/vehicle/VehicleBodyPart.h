#pragma once
// A car's body paint: paints the car-paint materials of the body's renderers with the
// "bodyPart" colour of the current vehicle's record. In the arena the player's car paints
// itself 1 s after its body comes on; the showroom car is painted by its customization;
// opponents keep the template paint.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace cy {

class MeshRenderer;

class VehicleBodyPart : public Component {
public:
    /// Shader name that marks a paintable material.
    static constexpr const char* kCarPaintShader = "3DAutosports/Car Paint";
    /// Game seconds from the body coming on to its own painting.
    static constexpr float kSelfPaintDelay = 1.f;

    /// Renderers whose car-paint materials are painted (template data; ColorBody adds the
    /// body's own renderer).
    std::vector<Ref<MeshRenderer>> meshRenderers;

    /// Paints the body from the current vehicle's "bodyPart" colour. A colour that does not
    /// parse, or no vehicle record to read, is logged and the body keeps its paint; returns
    /// false then.
    bool ColorBody();

    void OnEnable() override;
};

}  // namespace cy
