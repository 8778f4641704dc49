#pragma once
// Creation parameters of one navigation agent (plain values, metres and seconds).

namespace cy {

struct NavAgentParams {
    float radius = 0.5f;            ///< footprint radius, m
    float height = 2.0f;            ///< m; agents further apart vertically ignore each other
    float speed = 3.5f;             ///< top speed, m/s
    float acceleration = 8.0f;      ///< largest change of velocity, m/s^2 (also braking)
    float stoppingDistance = 0.0f;  ///< the agent stops once its path to the destination is this short, m
    /// 0 = most important .. 99 = least. An agent steers around and yields to agents of its
    /// own or a lower number; it ignores agents of a higher number (they make way for it).
    int avoidancePriority = 50;
    /// Brake ahead so the agent comes to rest at the stopping distance; without it the agent
    /// arrives at full speed and brakes only once within the stopping distance.
    bool autoBraking = true;
};

}  // namespace cy
