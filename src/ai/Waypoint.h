#pragma once
// A marker object of an arena: visible in the editor data, hidden when the scene starts.

#include "platform/core/Component.h"

namespace cy {

class Waypoint : public Component {
public:
    void Start() override;
};

}  // namespace cy
