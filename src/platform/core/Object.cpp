#include "platform/core/Object.h"

namespace cy {

namespace {
std::uint64_t g_nextId = 1;
}

Object::Object() : anchor_(std::make_shared<detail::Anchor>()), id_(g_nextId++) { anchor_->target = this; }

Object::~Object() { anchor_->target = nullptr; }

}  // namespace cy
