#pragma once
// Scene and template files under content/. A file holds objects:
//
//   { "objects": [ { "name": "Car", "tag": "BodyPlayer", "layer": "BodyPlayer", "active": true,
//                    "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//                    "components": [ { "type": "Rigidbody", "mass": 1200 } ],
//                    "children": [ ... ] } ] }
//
// A template file ("templates/Player/Vehicles/Car01.json", loaded by the resource path
// "Player/Vehicles/Car01") holds one object under "object". An object entry may build on a
// template: "template": "Player/Vehicles/Base" copies it, then the entry's own fields,
// "components" (a type the copy already has is changed, others are added), "children" and
// "overrides" ({ "Body/Door": { ...fields, components... } }) apply on top.
// References are paths from the file's root ("Body/Door"; in a scene the first segment names
// a root object), {"template": "Effects/Explosion"} for a template, or null.

#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/core/Reflect.h"

namespace cy {

class GameObject;
class Scene;
class Transform;

/// Folder that holds scenes/, templates/ and terms/ (defaults to the source tree's content/).
const std::string& ContentRoot();
void SetContentRoot(std::string path);

/// Builds a scene file's objects into `scene`. On error nothing of the file stays and
/// `error` names the file, the object and the field.
bool LoadSceneContent(Scene& scene, const std::string& path, std::string* error);

/// The template at a resource path ("Player/Vehicles/Car01"), built once and kept inactive
/// for copying with Instantiate. Null (with a logged error) when missing or broken. The
/// caller may change the prototype: its written-out form, which copies start from, is
/// made anew at the next copy.
GameObject* LoadTemplate(const std::string& resourcePath);
/// The same template for copying only: copies reuse its written-out form.
const GameObject* TemplateForCopy(const std::string& resourcePath);
bool TemplateExists(const std::string& resourcePath);
/// Forgets built templates (tests that rewrite content files).
void ClearTemplateCache();

/// Builds objects from JSON (as in a file) under `parent` (or as roots of the active scene).
GameObject* BuildObject(const Json& objectJson, const std::string& sourceName, Transform* parent, std::string* error);

/// Content text (JSON, comments allowed) as the loader reads it; discarded (is_discarded())
/// when it is not valid.
Json ParseContentJson(std::string_view text);

/// The copy description of a live hierarchy (what Instantiate builds from).
Json SerializeHierarchy(const GameObject& root, WriteContext& ctx);

}  // namespace cy

namespace cy {
/// Turns a layer name from content into a layer number (-1 unknown); set by the module that
/// owns the layer table. Without one, only numbers are accepted.
void SetLayerNameResolver(std::function<int(std::string_view)> resolver);
}  // namespace cy
