#pragma once
// A trigger volume that makes an opponent back off for a while and choose a new target
// (corners where cars tend to wedge themselves). Each collider of a car that enters counts.

#include "platform/core/Component.h"

namespace cy {

class OnTriggerEnterChangeTarget : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace cy
