/*
 * Forwards each time and frame-rate call to whatever engine Engine::Current() returns at that
 * moment. Nothing is stored here, so the values follow a change of engine, and a current engine
 * must be in place before the first call.
 */
#include "platform/core/Time.h"

#include "platform/core/Engine.h"

namespace cy {

float Time::deltaTime() { return Engine::Current()->deltaTime(); }
float Time::unscaledDeltaTime() { return Engine::Current()->unscaledDeltaTime(); }
float Time::time() { return Engine::Current()->time(); }
float Time::unscaledTime() { return Engine::Current()->unscaledTime(); }
float Time::fixedDeltaTime() { return Engine::Current()->fixedDeltaTime(); }
float Time::timeScale() { return Engine::Current()->timeScale(); }
void Time::SetTimeScale(float scale) { Engine::Current()->SetTimeScale(scale); }
long Time::frameCount() { return Engine::Current()->frameCount(); }

int Application::targetFrameRate() { return Engine::Current()->targetFrameRate(); }
void Application::SetTargetFrameRate(int fps) { Engine::Current()->SetTargetFrameRate(fps); }

}  // namespace cy
