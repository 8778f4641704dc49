#pragma once
// A light source. A directional light shines along its transform's +Z from infinitely far;
// point and spot lights sit at the transform's position.

#include <cstddef>

#include "platform/core/Component.h"
#include "platform/math/Color.h"
#include "platform/render/LiveList.h"

namespace cy {

enum class LightType { Directional, Point, Spot };

class Light : public Component {
public:
    LightType lightType = LightType::Directional;  ///< content key "lightType"
    Color color = Color::White();
    float intensity = 1.f;
    float range = 10.f;      ///< m, point and spot lights
    float spotAngle = 30.f;  ///< full cone angle, degrees
    bool shadows = false;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class LiveList<Light>;
    std::size_t liveSlot_ = kNoLiveSlot;
};

}  // namespace cy
