/*
 * Builds scene objects from JSON content and copies existing hierarchies in two phases: objects
 * are first made inactive with their references queued, then ContentBuilder::Finish resolves the
 * queue, sets the active flags and runs Awake and OnEnable. Text goes through a fast reader with
 * the general parser behind it. Templates are built once per path and engine, kept as inactive
 * prototypes and copied from a precomputed plan, or from their JSON description where the plan
 * does not fit. Other live objects are copied field by field or through such a description. A
 * failed build destroys what it made and keeps its first error.
 */
#include "platform/core/Content.h"

#include <charconv>
#include <cstdint>
#include <deque>
#include <fstream>
#include <set>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Transform.h"

namespace cy {

namespace {
std::string& ContentRootStorage() {
    static std::string root = CRASHYARD_CONTENT_DIR;
    return root;
}
// Empty until a resolver is set. Until then layer names are refused by Apply, while the numbers
// 0..31 still work.
std::function<int(std::string_view)>& LayerResolver() {
    static std::function<int(std::string_view)> resolver;
    return resolver;
}
// A template's copy description turned into direct steps. Building from the description
// looks every key of every object and component up by name and the component type by its
// name, which for a car (about 270 objects, 540 components) cost as much as making the
// objects; the plan finds them once. Field values are still read by the fields' own
// functions from the description's nodes, so a copy comes out exactly as the description
// would build it.
struct CopyPlan {
    // One value to read into one field. The index stays meaningful if the type's field list is
    // reallocated, and ApplyPlanNode compares the field count before using it.
    struct Field {
        std::uint32_t index;  // into the type's fields
        const Json* value;
    };
    // One component. Its values are the run of fieldCount entries in `fields` from firstField on:
    // after a first component with 5 values, a second with 3 has firstField 5 and fieldCount 3.
    struct Part {
        const TypeDesc* type;
        std::size_t typeFieldCount;  // the type's field count when planned
        int enabled;                 // -1: not in the description
        std::uint32_t firstField, fieldCount;
    };
    // One object. Its components are an unbroken run in `parts`, but its children are found by
    // order alone: a root with children A and B, where A has a child A1, is stored as root, A, A1,
    // B with child counts 2, 1, 0, 0.
    struct Node {
        std::string name, tag;
        int layer = 0;
        bool active = true;
        glm::vec3 position{0.f};
        glm::quat rotation{1.f, 0.f, 0.f, 0.f};
        glm::vec3 scale{1.f};
        std::uint32_t firstPart = 0, partCount = 0;
        std::uint32_t childCount = 0;  // the children follow depth-first
        std::string path;              // below the root ("/Body/Door"), for messages
    };
    std::shared_ptr<const Json> description;  // holds the nodes the fields point into
    std::vector<Node> nodes;                  // depth-first, the root first
    std::vector<Part> parts;
    std::vector<Field> fields;
    std::size_t referenceHint = 0;  // written references, to size the queue of pending ones
};

// A cached prototype. It counts only while `proto` is alive and `engine` is the current one. The
// first copy fills the description, the externals and the plan together, since the indices written
// in the description point into that list of externals.
struct TemplateEntry {
    Ref<GameObject> proto;
    Engine* engine = nullptr;
    // The prototype written out once: every copy of a template starts from the same
    // description (templates are not changed after loading), and writing a car's hundreds
    // of components out again for every spawn would cost as much as building them.
    std::shared_ptr<const Json> description;
    std::vector<std::shared_ptr<detail::Anchor>> externals;
    // Null when the description holds something only the general path handles.
    std::shared_ptr<const CopyPlan> plan;
};
std::unordered_map<std::string, TemplateEntry>& TemplateCache() {
    static std::unordered_map<std::string, TemplateEntry> cache;
    return cache;
}
std::set<std::string>& TemplatesLoading() {
    static std::set<std::string> loading;
    return loading;
}

// Content text as plain JSON in one pass. The general parser reads a character at a time
// through its lexer's buffer, reads numbers with strtod and looks every key up again as it
// is stored, which for a car's 150 kB template cost more than building the car. This one
// takes only the plain form content is written in (ASCII strings without escapes, numbers
// in JSON's own grammar, no comments, no repeated keys) and gives up at anything else:
// the general parser then reads the whole text, so a file always comes out as that parser
// makes it. Numbers come out the same: whole numbers of up to 18 digits exactly (unsigned,
// or signed when negative, as that parser stores them), the others as the correctly rounded
// double, which from_chars and strtod both give.
class PlainJsonReader {
public:
    explicit PlainJsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // True only when one value, with white space around it, makes up the whole text. On false
    // `out` may be half filled and must not be used.
    bool Read(Json& out) {
        SkipSpace();
        if (!Value(out, 0)) return false;
        SkipSpace();
        return p_ == end_;
    }

private:
    // Deeper nesting is left to the general parser, which bounds the recursion of Value.
    static constexpr int kMaxDepth = 256;
    const char* p_;
    const char* end_;
    std::vector<std::pair<std::string, Json>> pending_;  // members of the objects being read
    std::vector<Json> items_;                            // items of the lists being read

    void SkipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // Does not look at what follows the word: for truex it accepts true, and the caller then fails
    // on the x, where it expects a comma, a closing bracket or the end of the text.
    bool Literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // Must be called with p_ on the opening quote. Leaves p_ behind the closing one; a text that
    // ends before it gives false.
    bool String(std::string& out) {
        ++p_;  // the opening quote
        const char* start = p_;
        while (p_ < end_) {
            const unsigned char ch = static_cast<unsigned char>(*p_);
            if (ch == '"') {
                out.assign(start, p_);
                ++p_;
                return true;
            }
            // Escapes, control characters and non-ASCII text (whose encoding the general
            // parser checks) are left to it.
            if (ch == '\\' || ch < 0x20 || ch >= 0x80) return false;
            ++p_;
        }
        return false;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    bool Number(Json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ >= end_ || !IsDigit(*p_)) return false;
        // A leading zero stands alone, as JSON's grammar has it: in 012 the number ends after the
        // 0, and the caller turns down the 1 that follows.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ < end_ && IsDigit(*p_)) ++p_;
        }
        bool whole = true;
        if (p_ < end_ && *p_ == '.') {
            whole = false;
            ++p_;
            if (p_ >= end_ || !IsDigit(*p_)) return false;
            while (p_ < end_ && IsDigit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || !IsDigit(*p_)) return false;
            while (p_ < end_ && IsDigit(*p_)) ++p_;
        }
        if (whole) {
            const char* digits = start + (negative ? 1 : 0);
            // Up to 18 digits fit both integer types: the largest, 999999999999999999, is below
            // 2^63 (about 9.22e18), so neither the sum nor the negation below can overflow.
            if (p_ - digits > 18) return false;  // could overflow: the general parser decides
            std::uint64_t n = 0;
            for (const char* d = digits; d < p_; ++d) n = n * 10 + static_cast<unsigned>(*d - '0');
            if (negative)
                out = Json(static_cast<std::int64_t>(-static_cast<std::int64_t>(n)));
            else
                out = Json(n);
            return true;
        }
        double v = 0.0;
        const auto res = std::from_chars(start, p_, v);
        if (res.ec != std::errc() || res.ptr != p_) return false;  // out of range: left to strtod
        out = Json(v);
        return true;
    }

    // Reads the value that starts at p_ and leaves p_ just behind it; white space on either side
    // is the caller's to skip. A false result passes up through every level to Read and may leave
    // entries on the shared stacks, so a reader serves for one text only.
    bool Value(Json& out, int depth) {
        if (p_ >= end_ || depth > kMaxDepth) return false;
        switch (*p_) {
            case '{': {
                ++p_;
                out = Json::object();
                SkipSpace();
                if (p_ < end_ && *p_ == '}') {
                    ++p_;
                    return true;
                }
                // The members wait on the shared stack until the object is complete, then move
                // into room made for all of them: an object growing one member at a time would
                // copy its keys (which it holds const) at every growth.
                const std::size_t first = pending_.size();
                // `first` marks where this object's members begin on the shared stack. In
                // {"a":1,"b":{"c":2}} the outer object starts at 0 and pushes a; the inner one
                // starts at 1, pushes c, moves it out and cuts the stack back to 1; then b is
                // pushed, and the outer object takes both.
                while (true) {
                    std::string key;
                    if (p_ >= end_ || *p_ != '"' || !String(key)) return false;
                    // A repeated key keeps its first place with the last value there: left
                    // to the general parser.
                    for (std::size_t m = first; m < pending_.size(); ++m)
                        if (pending_[m].first == key) return false;
                    SkipSpace();
                    if (p_ >= end_ || *p_ != ':') return false;
                    ++p_;
                    SkipSpace();
                    Json value;
                    if (!Value(value, depth + 1)) return false;
                    pending_.emplace_back(std::move(key), std::move(value));
                    SkipSpace();
                    if (p_ < end_ && *p_ == ',') {
                        ++p_;
                        // The loop now needs another key, so a comma right before the closing
                        // brace gives false.
                        SkipSpace();
                        continue;
                    }
                    if (p_ < end_ && *p_ == '}') {
                        ++p_;
                        // Appending does not look for an equal key, so the check for repeated keys
                        // above is what keeps the keys unique.
                        auto& members = out.get_ref<Json::object_t&>();
                        members.reserve(pending_.size() - first);
                        for (std::size_t m = first; m < pending_.size(); ++m)
                            members.emplace_back(std::move(pending_[m].first), std::move(pending_[m].second));
                        pending_.resize(first);
                        return true;
                    }
                    return false;
                }
            }
            case '[': {
                ++p_;
                out = Json::array();
                SkipSpace();
                if (p_ < end_ && *p_ == ']') {
                    ++p_;
                    return true;
                }
                // As members, items wait on a shared stack: a list is then made in one piece.
                const std::size_t first = items_.size();
                while (true) {
                    Json item;
                    if (!Value(item, depth + 1)) return false;
                    items_.push_back(std::move(item));
                    SkipSpace();
                    if (p_ < end_ && *p_ == ',') {
                        ++p_;
                        SkipSpace();
                        continue;
                    }
                    if (p_ < end_ && *p_ == ']') {
                        ++p_;
                        auto& items = out.get_ref<Json::array_t&>();
                        items.reserve(items_.size() - first);
                        for (std::size_t i = first; i < items_.size(); ++i) items.push_back(std::move(items_[i]));
                        items_.resize(first);
                        return true;
                    }
                    return false;
                }
            }
            case '"': {
                std::string text;
                if (!String(text)) return false;
                out = Json(std::move(text));
                return true;
            }
            case 't':
                out = true;
                return Literal("true");
            case 'f':
                out = false;
                return Literal("false");
            case 'n':
                out = nullptr;
                return Literal("null");
            default:
                if (*p_ == '-' || IsDigit(*p_)) return Number(out);
                return false;
        }
    }
};

bool ReadJson(const std::string& file, Json& out, std::string& err) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err = "cannot open file";
        return false;
    }
    // Read in large blocks: a car's template is 150 kB, which going through a string stream
    // was copied twice and byte by byte. (What cannot be read, a folder say, reads as no
    // text and so as invalid JSON.)
    std::string text;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<std::size_t>(in.gcount()));
    out = ParseContentJson(text);
    // The parser runs without exceptions, so bad text, an empty file included, comes back as a
    // discarded value instead of a throw.
    if (out.is_discarded()) {
        err = "not valid JSON";
        return false;
    }
    return true;
}

// An estimate used to reserve room, so a wrong count costs memory or a regrowth and nothing else.
// An object with one of the three keys counts as one reference and is not searched further: a list
// of two path objects and a number gives 2.
std::size_t CountWrittenReferences(const Json& j) {
    if (j.is_object()) {
        if (j.contains("path") || j.contains("ext") || j.contains("template")) return 1;
        std::size_t n = 0;
        for (const auto& [k, v] : j.items()) n += CountWrittenReferences(v);
        return n;
    }
    if (j.is_array()) {
        std::size_t n = 0;
        for (const auto& v : j) n += CountWrittenReferences(v);
        return n;
    }
    return 0;
}

// Plans one object entry of a copy description and its children. False when the entry
// holds anything the plan does not cover the way the general path does (that path then
// builds, and reports, as before).
bool PlanNode(const Json& j, std::string path, CopyPlan& plan) {
    // Only Apply can lay an entry over a template's copy, so either key rules the plan out. On any
    // false the plan may be partly filled, and MakeCopyPlan drops it.
    if (!j.is_object() || j.contains("template") || j.contains("overrides")) return false;
    CopyPlan::Node node;
    const auto name = j.find("name"), tag = j.find("tag"), layer = j.find("layer"), active = j.find("active");
    if (name == j.end() || !name->is_string() || tag == j.end() || !tag->is_string()) return false;
    // A layer given by name would need the resolver, so only the numbers 0..31 are planned.
    if (layer == j.end() || !layer->is_number_integer() || layer->get<int>() < 0 || layer->get<int>() >= 32)
        return false;
    if (active == j.end() || !active->is_boolean()) return false;
    node.name = name->get<std::string>();
    node.tag = tag->get<std::string>();
    node.layer = layer->get<int>();
    node.active = active->get<bool>();
    ReadContext scratch;
    std::string err;
    const auto pos = j.find("position"), rot = j.find("rotation"), scl = j.find("scale");
    if (pos == j.end() || !JsonTraits<glm::vec3>::Read(*pos, node.position, scratch, err)) return false;
    if (rot == j.end() || !JsonTraits<glm::quat>::Read(*rot, node.rotation, scratch, err)) return false;
    if (scl == j.end()) return false;
    // A single number scales all three axes: 2 becomes (2, 2, 2).
    if (scl->is_number())
        node.scale = glm::vec3(scl->get<float>());
    else if (!JsonTraits<glm::vec3>::Read(*scl, node.scale, scratch, err))
        return false;

    const auto comps = j.find("components"), kids = j.find("children");
    if (comps == j.end() || !comps->is_array() || kids == j.end() || !kids->is_array()) return false;
    node.firstPart = static_cast<std::uint32_t>(plan.parts.size());
    for (const Json& cj : *comps) {
        if (!cj.is_object()) return false;
        const auto type = cj.find("type");
        if (type == cj.end() || !type->is_string()) return false;
        const TypeDesc* desc = TypeRegistry::Get().ByName(type->get<std::string>());
        if (!desc || !desc->isComponent || !desc->create) return false;
        // The field count is filled in once the fields are added below. Enabled stays -1 when the
        // entry does not say, and the copy then keeps the state the component was created with.
        CopyPlan::Part part{desc, desc->fields.size(), -1, static_cast<std::uint32_t>(plan.fields.size()), 0};
        if (const auto en = cj.find("enabled"); en != cj.end()) {
            if (!en->is_boolean()) return false;
            part.enabled = en->get<bool>() ? 1 : 0;
        }
        // Goes by the type's field list and not by the entry's keys, so the values are later read
        // in the type's order. A field the entry leaves out is not planned and keeps the value its
        // component is created with.
        for (std::size_t f = 0; f < desc->fields.size(); ++f) {
            const auto it = cj.find(desc->fields[f].name);
            if (it == cj.end()) continue;
            plan.fields.push_back({static_cast<std::uint32_t>(f), &*it});
            plan.referenceHint += CountWrittenReferences(*it);
        }
        // Every other key would be an unknown field: the general path reports it.
        for (auto it = cj.begin(); it != cj.end(); ++it) {
            if (it.key() == "type" || it.key() == "enabled" || it.key() == "add") continue;
            bool known = false;
            for (const FieldDesc& field : desc->fields) known = known || field.name == it.key();
            if (!known) return false;
        }
        part.fieldCount = static_cast<std::uint32_t>(plan.fields.size()) - part.firstField;
        plan.parts.push_back(part);
    }
    node.partCount = static_cast<std::uint32_t>(plan.parts.size()) - node.firstPart;
    node.childCount = static_cast<std::uint32_t>(kids->size());
    node.path = path;
    // The node goes in ahead of its children, which gives the depth-first order ApplyPlanNode
    // counts on. Its components were added before any child's, so their run in `parts` is
    // unbroken.
    plan.nodes.push_back(std::move(node));
    for (const Json& cj : *kids) {
        const auto childName = cj.is_object() ? cj.find("name") : cj.end();
        const bool named = cj.is_object() && childName != cj.end() && childName->is_string();
        if (!PlanNode(cj, path + "/" + (named ? childName->get<std::string>() : std::string("?")), plan)) return false;
    }
    return true;
}

std::shared_ptr<const CopyPlan> MakeCopyPlan(std::shared_ptr<const Json> description) {
    auto plan = std::make_shared<CopyPlan>();
    if (!PlanNode(*description, std::string(), *plan)) return nullptr;
    // Moving the shared pointer leaves the JSON itself in place, so the value pointers PlanNode
    // took stay good, and the plan now keeps that JSON alive.
    plan->description = std::move(description);
    return plan;
}
}  // namespace

namespace {
// Paths and component positions that references inside the copied hierarchy are written with.
void PrepareCopyWrite(WriteContext& ctx, const GameObject& root) {
    ctx.root = &root;
    // The function holds `root` by reference, so the context must not be used once the original is
    // gone.
    ctx.pathOf = [&root](const GameObject* go) {
        std::vector<int> indices;
        // Climbs from the object to the root, noting its place among its siblings at each level,
        // and then writes the places in reverse. The second child of the root's first child gives
        // #0/#1, and the root itself an empty path. FindInScope reads this form back. Places are
        // used because siblings may share a name.
        for (const Transform* t = &go->transform(); t && &t->gameObject() != &root; t = t->parent()) {
            const Transform* p = t->parent();
            int idx = 0;
            for (int i = 0; p && i < p->childCount(); ++i)
                if (p->GetChild(i) == t) idx = i;
            indices.push_back(idx);
        }
        std::string path;
        for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
            if (!path.empty()) path += '/';
            path += '#' + std::to_string(*it);
        }
        return path;
    };
    ctx.componentIndexOf = [](const Component* c) {
        // Position among the components that are copied (the transform counts as 0).
        int index = 0;
        // Unregistered components are left out of the copy and must not be counted, or the index
        // would point at a different component there: with the transform, an unregistered one and
        // then a registered one, the last has index 1.
        for (const auto& other : c->gameObject().components()) {
            if (other.get() == c) return index;
            if (other.get() == &c->gameObject().transform() ||
                TypeRegistry::Get().ByType(typeid(*other)) != nullptr)
                ++index;
        }
        return -1;
    };
}

void WarnNotRegistered(const Component& c) {
    static std::set<std::string> warned;
    // insert reports whether the name is new, so each type is logged once in the life of the
    // process.
    if (warned.insert(typeid(c).name()).second)
        spdlog::warn("Component type {} is not registered and is not copied", typeid(c).name());
}

// A float as the written description holds it and reading it back gives.
float AsWritten(float f) { return static_cast<float>(detail::ShortestFloat(f)); }
glm::vec3 AsWritten(glm::vec3 v) { return {AsWritten(v.x), AsWritten(v.y), AsWritten(v.z)}; }

// Whether a live object can be copied field by field (see ContentBuilder::CopyLive): every
// copied type is the one its name stands for and names each field once, as a description
// read back would need.
bool CopiesFieldByField(const GameObject& o) {
    for (const auto& c : o.components()) {
        if (c.get() == &o.transform()) continue;
        const TypeDesc* desc = TypeRegistry::Get().ByType(typeid(*c));
        // The description leaves unregistered components out as well, so they do not rule out the
        // direct copy.
        if (!desc) continue;
        if (!desc->isComponent || !desc->create || TypeRegistry::Get().ByName(desc->name) != desc ||
            !desc->HasUniqueFieldNames())
            return false;
    }
    for (const Transform* child : o.transform().children())
        if (!CopiesFieldByField(child->gameObject())) return false;
    return true;
}
}  // namespace

Json ParseContentJson(std::string_view text) {
    Json out;
    if (PlainJsonReader(text).Read(out)) return out;
    // Starts again from the beginning of the text, with exceptions off and comments allowed. The
    // half-filled `out` plays no part in the result.
    return Json::parse(text, nullptr, false, true);
}

const std::string& ContentRoot() { return ContentRootStorage(); }
void SetContentRoot(std::string path) {
    ContentRootStorage() = std::move(path);
    // Templates are cached by their path below the root, and the same path may name a different
    // file under the new one.
    ClearTemplateCache();
}
void SetLayerNameResolver(std::function<int(std::string_view)> resolver) { LayerResolver() = std::move(resolver); }

// Builds objects from content or copy descriptions without waking them, resolves the
// references once everything exists, then wakes what is active.
class ContentBuilder {
public:
    explicit ContentBuilder(std::string source) : source_(std::move(source)) {}

    // Targets outside the copied hierarchies. A written reference holds an index into this list,
    // so entries are only appended, and ResolveOne looks them up at the end.
    std::vector<std::shared_ptr<detail::Anchor>> externals;

    // Makes one object and its children from a content entry. Null means an error was recorded;
    // the objects made so far stay in created_ for Finish(false) to destroy.
    GameObject* Build(const Json& j, Transform* parent, Scene* scene, GameObject* scopeRoot, const std::string& where) {
        GameObject* go = nullptr;
        bool merge = false;
        if (auto t = j.find("template"); t != j.end()) {
            if (!t->is_string()) return Fail(where, "'template' must be a resource path");
            const GameObject* proto = TemplateForCopy(t->get<std::string>());
            if (!proto) return Fail(where, "template '" + t->get<std::string>() + "' could not be loaded");
            // The template's copy comes first, complete with its children, and the entry is then
            // applied over it in merge mode, so it needs to state only what differs.
            go = Copy(*proto, parent, scene, where);
            if (!go) return nullptr;
            merge = true;
        } else {
            go = MakeObject(parent, scene);
        }
        // In a scene file, paths start at the scene's roots (scope stays empty).
        if (!scopeRoot && !sceneScope_) scopeRoot = go;
        // Children are built with the same scope, so a path in a nested entry starts at the
        // outermost object. References that came with a template's copy were queued by Copy with
        // that copy's own root and are not affected.
        if (!Apply(*go, j, scopeRoot, where, merge)) return nullptr;
        return go;
    }

    /// A copy of a live hierarchy, not yet woken; its references are pending.
    GameObject* Copy(const GameObject& original, Transform* parent, Scene* scene, const std::string& where) {
        // Outside references this build already holds. A fresh description numbers its own from 0,
        // so its indices must move up by this much.
        const std::size_t base = externals.size();
        std::shared_ptr<const Json> shared;
        Json own;
        if (TemplateEntry* entry = TemplateOf(original)) {
            // Written by the first copy and shared by the later ones, until LoadTemplate drops it.
            if (!entry->description) {
                WriteContext w;
                entry->description = std::make_shared<const Json>(SerializeHierarchy(original, w));
                entry->externals = std::move(w.externals);
                entry->plan = MakeCopyPlan(entry->description);
            }
            // Outside references of a second copy in one build would need their indices
            // moved: the description handles that case.
            if (entry->plan && (base == 0 || entry->externals.empty())) {
                for (auto& a : entry->externals) externals.push_back(a);
                return CopyFromPlan(entry->plan, parent, scene, where);
            }
            shared = entry->description;
            for (auto& a : entry->externals) externals.push_back(a);
            if (base > 0 && !entry->externals.empty()) {
                // The cached description serves other copies too, so the indices are moved in a
                // private one. With 2 references already held, an ext of 0 becomes 2.
                own = *shared;
                OffsetExternals(own, static_cast<int>(base));
                shared.reset();
            }
        } else if (base == 0 && !Inside(parent, original) && CopiesFieldByField(original)) {
            // Needs all three conditions. Its indices are not moved, so no outside references may
            // be held yet. It also reads the original's children while adding new objects, so a
            // copy placed inside the original would meet itself; in that case the description is
            // written out in full before anything is made.
            return CopyLive(original, parent, scene, where);
        } else {
            WriteContext w;
            own = SerializeHierarchy(original, w);
            for (auto& a : w.externals) externals.push_back(a);
            if (base > 0) OffsetExternals(own, static_cast<int>(base));
        }
        const Json& desc = shared ? *shared : own;
        GameObject* go = MakeObject(parent, scene);
        if (!Apply(*go, desc, go, where, false)) return nullptr;
        return go;
    }

    GameObject* CopyFromPlan(std::shared_ptr<const CopyPlan> shared, Transform* parent, Scene* scene,
                             const std::string& where) {
        const CopyPlan& plan = *shared;
        plans_.push_back(std::move(shared));  // messages name its paths until the build ends
        planWhere_.push_back(where.empty() ? plan.nodes.front().name : where);
        created_.reserve(created_.size() + plan.nodes.size());
        pending_.reserve(pending_.size() + plan.referenceHint);
        GameObject* go = MakeObject(parent, scene, plan.nodes.front().partCount);
        // One counter shared by the whole recursion; each ApplyPlanNode call takes the node it
        // stands on and moves it forward.
        std::size_t next = 0;
        if (!ApplyPlanNode(plan, next, *go, go, planWhere_.back())) return nullptr;
        return go;
    }

    // A live object written out one field at a time and read straight into its copy: the
    // values, and the order they are written and read in, are those of the whole written
    // description, which is never built (for a tyre thrown off a car that was hundreds of
    // JSON nodes, made and freed at once).
    GameObject* CopyLive(const GameObject& original, Transform* parent, Scene* scene, const std::string& where) {
        WriteContext w;
        PrepareCopyWrite(w, original);
        planWhere_.push_back(where.empty() ? original.name : where);
        // One less than the list's size: the transform is in the original's list, but the new
        // object brings its own.
        GameObject* go = MakeObject(parent, scene, original.components_.size() - 1);
        const bool ok = CopyLiveNode(original, *go, *go, w, planWhere_.back());
        // The queued references already hold indices into this list, which is soon enough because
        // they are looked up only in Finish.
        for (auto& a : w.externals) externals.push_back(a);
        return ok ? go : nullptr;
    }

    // Counts `t` itself as inside when it is the object's own transform. A null `t`, for a copy
    // without a parent, is outside.
    static bool Inside(const Transform* t, const GameObject& o) {
        for (; t; t = t->parent())
            if (t == &o.transform()) return true;
        return false;
    }

    // Matches the prototype's root only. Copying an object from further down in a prototype goes
    // the way of any other live object.
    static TemplateEntry* TemplateOf(const GameObject& o) {
        Engine* engine = Engine::Current();
        for (auto& [path, entry] : TemplateCache())
            if (entry.proto.get() == &o && entry.engine == engine) return &entry;
        return nullptr;
    }

    // The second half of a build, to be run whether or not the first half went well: it either
    // resolves and wakes everything or destroys it. Returns whether the build stands.
    bool Finish(bool ok) {
        if (!ok) {
            // Objects without a parent go first, then whatever is left, such as a copy built under
            // an existing parent. Each reference is asked again just before use, as destroying one
            // object may have taken others with it.
            for (auto& r : created_)
                if (GameObject* o = r.get(); o && !o->transform().parent()) Engine::Current()->DestroyNow(o);
            for (auto& r : created_)
                if (GameObject* o = r.get()) Engine::Current()->DestroyNow(o);
            return false;
        }
        // Done while nothing new is awake, so Awake can already use every reference. One that
        // cannot be resolved undoes the whole build before any hook has run.
        for (auto& p : pending_) {
            if (!ResolveOne(p)) {
                Finish(false);
                return false;
            }
        }
        // Active flags first for everything, then Awake/OnEnable per object, parents first.
        for (auto& r : created_)
            if (GameObject* o = r.get()) {
                // A parent is made before its children, so its flag is already settled when a
                // child reads it. The topmost object takes the flag of the parent it was built
                // under: below the inactive template holder everything stays inactive, and a
                // prototype is not woken.
                const Transform* p = o->transform().parent();
                o->activeInHierarchy_ = o->activeSelf_ && (!p || p->gameObject().activeInHierarchy_);
            }
        for (auto& r : created_) {
            GameObject* o = r.get();
            // Looked at again for each object, because a hook of an earlier one may have destroyed
            // it or switched it off.
            if (!o || !o->activeInHierarchy_) continue;
            // Goes by index and asks for the size each time, since Awake or OnEnable may attach
            // components and make the list reallocate.
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (c == &o->transform() || c->awoken_ || c->destroying_) continue;
                // Set before the call, so that SetEnabled used inside Awake treats the component
                // as woken and may run its hooks.
                c->awoken_ = true;
                c->Awake();
                // Read after Awake, which may have changed all three. A component that switched
                // itself off there gets no OnEnable, and one that switched itself on already had
                // it from SetEnabled and must not get a second.
                if (c->enabled_ && !c->enabledCalled_ && o->activeInHierarchy_) {
                    c->enabledCalled_ = true;
                    Engine::Current()->QueueStart(c);
                    c->OnEnable();
                }
            }
        }
        return true;
    }

    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }
    // Only its being set matters here: top entries then get no scope object, and their paths are
    // looked up among the scene's roots.
    void SetSceneScope(Scene* s) { sceneScope_ = s; }

private:
    // A reference read from a field, waiting for Finish. The pointers lead to strings kept
    // elsewhere (planWhere_, a plan's node, the type's description), so that text is put together
    // only on failure: base car, path /Body/Door and type AudioSource give car/Body/Door
    // (AudioSource).
    struct Pending {
        PendingRef ref;
        GameObject* scope;
        std::string where;
        // A copy from a plan names the place only when a message needs it.
        const std::string* whereBase = nullptr;
        const std::string* wherePath = nullptr;  // or the path of whereObject below the scope
        const std::string* typeName = nullptr;
        const GameObject* whereObject = nullptr;
        std::string Where() const {
            if (!whereBase) return where;
            return *whereBase + (wherePath ? *wherePath : PathBelow(*whereObject, scope)) + " (" + *typeName + ")";
        }
    };

    // "/Body/Door" from `root` down to `o` (the copy's names are the original's until it wakes).
    static std::string PathBelow(const GameObject& o, const GameObject* root) {
        // The scope's root adds nothing, as its name is already in the base text. Stopping at an
        // object without a parent ends the climb even if `root` is not above it.
        if (&o == root || !o.transform().parent()) return std::string();
        return PathBelow(o.transform().parent()->gameObject(), root) + "/" + o.name;
    }

    // Copies one object onto `dst`, which the caller has made and linked, and then its children.
    // `root` is the top of the copy and the scope of every path written, because the paths in `w`
    // start at the original's top.
    bool CopyLiveNode(const GameObject& src, GameObject& dst, GameObject& root, WriteContext& w,
                      const std::string& base) {
        dst.name = src.name;
        dst.tag = src.tag;
        // The same range that Apply accepts from a description: 31 passes and 32 fails.
        if (src.layer < 0 || src.layer >= 32)
            return Fail(base + PathBelow(dst, &root), "field 'layer': unknown layer " + Json(src.layer).dump()) !=
                   nullptr;
        dst.layer = src.layer;
        dst.activeSelf_ = src.activeSelf();
        const Transform& from = src.transform();
        Transform& t = dst.transform();
        t.localPosition_ = AsWritten(from.localPosition_);
        t.localRotation_ = glm::normalize(from.localRotation_);  // rotations are written exactly
        t.localScale_ = AsWritten(from.localScale_);
        t.MarkDirty();
        for (std::size_t i = 0; i < src.components_.size(); ++i) {
            const Component* c = src.components_[i].get();
            if (c == &from) continue;
            const TypeDesc* desc = TypeRegistry::Get().ByType(typeid(*c));
            if (!desc) {
                WarnNotRegistered(*c);
                continue;
            }
            Component* made = dst.AttachComponent(desc->create(), false);
            made->enabled_ = c->enabled();
            // One context serves every component of the build, so leftovers must go first, or
            // references of the previous component would be queued again under this one's name.
            readScratch_.pendingRefs.clear();
            readError_.clear();
            for (const FieldDesc& field : desc->fields) {
                Json value;
                field.write(c, value, w);
                if (!field.read(made, value, readScratch_, readError_)) {
                    readScratch_.pendingRefs.clear();
                    return Fail(base + PathBelow(dst, &root),
                                "field '" + desc->name + "." + field.name + "': " + readError_) != nullptr;
                }
            }
            // The object a reference names may not exist yet, as it can come later in the
            // hierarchy. `dst` is stored in place of a path, which is worked out only for a
            // message.
            for (PendingRef& r : readScratch_.pendingRefs)
                pending_.push_back({std::move(r), &root, std::string(), &base, nullptr, &desc->name, &dst});
            readScratch_.pendingRefs.clear();
        }
        dst.transform_->children_.reserve(from.children_.size());
        for (std::size_t i = 0; i < from.children_.size(); ++i) {
            // MakeObject appends to the parent's list, so the children keep the original's order,
            // which the #n paths in references depend on.
            GameObject* child = MakeObject(&t, nullptr, from.children_[i]->gameObject().components_.size() - 1);
            if (!CopyLiveNode(from.children_[i]->gameObject(), *child, root, w, base)) return false;
        }
        return true;
    }

    bool ApplyPlanNode(const CopyPlan& plan, std::size_t& index, GameObject& go, GameObject* scope,
                       const std::string& base) {
        // Moves `index` on to this object's first child; each child's call then moves it past that
        // child's whole subtree. For root, A, A1, B the root takes 0, A takes 1, A1 takes 2, and
        // `index` stands at 3 when B's turn comes.
        const CopyPlan::Node& node = plan.nodes[index++];
        go.name = node.name;
        go.tag = node.tag;
        go.layer = node.layer;
        go.activeSelf_ = node.active;
        Transform& t = go.transform();
        t.localPosition_ = node.position;
        t.localRotation_ = node.rotation;
        t.localScale_ = node.scale;
        t.MarkDirty();
        for (std::uint32_t k = 0; k < node.partCount; ++k) {
            const CopyPlan::Part& part = plan.parts[node.firstPart + k];
            const TypeDesc& type = *part.type;
            // The planned indices fit only the field list they were taken from. A type that has
            // gained or lost fields since gives an error here instead of values read into other
            // fields.
            if (type.fields.size() != part.typeFieldCount)
                return Fail(base + node.path, "type '" + type.name + "' changed after its template was planned") !=
                       nullptr;
            Component* c = go.AttachComponent(type.create(), false);
            if (part.enabled >= 0) c->enabled_ = part.enabled != 0;
            readScratch_.pendingRefs.clear();
            readError_.clear();
            for (std::uint32_t f = 0; f < part.fieldCount; ++f) {
                const CopyPlan::Field& field = plan.fields[part.firstField + f];
                const FieldDesc& desc = type.fields[field.index];
                if (!desc.read(c, *field.value, readScratch_, readError_)) {
                    readScratch_.pendingRefs.clear();
                    return Fail(base + node.path, "field '" + type.name + "." + desc.name + "': " + readError_) !=
                           nullptr;
                }
            }
            for (PendingRef& r : readScratch_.pendingRefs)
                pending_.push_back({std::move(r), scope, std::string(), &base, &node.path, &type.name});
            readScratch_.pendingRefs.clear();
        }
        go.transform_->children_.reserve(node.childCount);
        for (std::uint32_t k = 0; k < node.childCount; ++k) {
            // At this point `index` stands at the child's own node, which tells how many
            // components to make room for.
            GameObject* child = MakeObject(&go.transform(), nullptr, plan.nodes[index].partCount);
            if (!ApplyPlanNode(plan, index, *child, scope, base)) return false;
        }
        return true;
    }

    // Keeps the first message and ignores later ones. The result is null, so functions that return
    // a pointer can pass it straight on, and those that return bool compare it with nullptr to get
    // false.
    GameObject* Fail(const std::string& where, const std::string& what) {
        if (error_.empty()) error_ = "content error in " + source_ + ": object '" + where + "': " + what;
        return nullptr;
    }

    // The one place where this class makes objects, so that each is inactive until Finish and is
    // listed in created_. An object made in another way would be neither woken nor cleaned up by
    // the build.
    GameObject* MakeObject(Transform* parent, Scene* scene, std::size_t componentRoom = 0) {
        Engine* e = Engine::Current();
        GameObject* go = e->NewObject("GameObject", parent ? nullptr : scene, componentRoom);
        go->activeInHierarchy_ = false;
        // The link is set on both sides by hand, and the child takes over its parent's scene; with
        // a parent, the `scene` argument is not used.
        if (parent) {
            go->transform_->parent_ = parent;
            parent->children_.push_back(go->transform_);
            go->scene_ = parent->gameObject().scene_;
        }
        created_.emplace_back(go);
        return go;
    }

    static void OffsetExternals(Json& j, int offset) {
        if (j.is_object()) {
            // An outside reference is written as a small object with a whole number under ext. The
            // limit of two keys keeps a larger object that merely has a field of that name from
            // being renumbered; such an object is searched further instead.
            if (auto e = j.find("ext"); e != j.end() && e->is_number_integer() && j.size() <= 2) {
                *e = e->get<int>() + offset;
                return;
            }
            for (auto& [k, v] : j.items()) OffsetExternals(v, offset);
        } else if (j.is_array()) {
            for (auto& v : j) OffsetExternals(v, offset);
        }
    }

    // Lays an entry over an object. Keys left out change nothing, which is what lets a short entry
    // adjust a template's copy. Components come before children and overrides last, so an override
    // can reach children that the same entry has just added. False means an error was recorded,
    // and the object may be half changed.
    bool Apply(GameObject& go, const Json& j, GameObject* scopeRoot, const std::string& whereIn, bool merge) {
        if (!j.is_object()) return Fail(whereIn, "an object entry must be a JSON object") != nullptr;
        std::string where = whereIn;
        if (auto n = j.find("name"); n != j.end()) {
            if (!n->is_string()) return Fail(where, "'name' must be a string") != nullptr;
            go.name = n->get<std::string>();
            where = whereIn.empty() || merge ? go.name : whereIn;
        }
        if (auto t = j.find("tag"); t != j.end()) {
            if (!t->is_string()) return Fail(where, "'tag' must be a string") != nullptr;
            go.tag = t->get<std::string>();
        }
        if (auto l = j.find("layer"); l != j.end()) {
            // A number must lie in 0..31. A name goes to the resolver, where a negative answer
            // means unknown; without a resolver all names are refused.
            if (l->is_number_integer() && l->get<int>() >= 0 && l->get<int>() < 32) {
                go.layer = l->get<int>();
            } else if (l->is_string() && LayerResolver() && LayerResolver()(l->get<std::string>()) >= 0) {
                go.layer = LayerResolver()(l->get<std::string>());
            } else {
                return Fail(where, "field 'layer': unknown layer " + l->dump()) != nullptr;
            }
        }
        if (auto a = j.find("active"); a != j.end()) {
            if (!a->is_boolean()) return Fail(where, "'active' must be true or false") != nullptr;
            go.activeSelf_ = a->get<bool>();
        }
        ReadContext scratch;
        std::string err;
        Transform& t = go.transform();
        if (auto p = j.find("position"); p != j.end()) {
            if (!JsonTraits<glm::vec3>::Read(*p, t.localPosition_, scratch, err))
                return Fail(where, "field 'position': " + err) != nullptr;
        }
        if (auto r = j.find("rotation"); r != j.end()) {
            if (!JsonTraits<glm::quat>::Read(*r, t.localRotation_, scratch, err))
                return Fail(where, "field 'rotation': " + err) != nullptr;
        }
        if (auto s = j.find("scale"); s != j.end()) {
            if (s->is_number()) {
                t.localScale_ = glm::vec3(s->get<float>());
            } else if (!JsonTraits<glm::vec3>::Read(*s, t.localScale_, scratch, err)) {
                return Fail(where, "field 'scale': " + err) != nullptr;
            }
        }
        // The three values above were written straight into the transform's fields, so it has to
        // be told of the change.
        t.MarkDirty();

        if (auto cs = j.find("components"); cs != j.end()) {
            if (!cs->is_array()) return Fail(where, "'components' must be a list") != nullptr;
            for (const auto& cj : *cs) {
                if (!ApplyComponent(go, cj, scopeRoot, where, merge)) return false;
            }
        }
        // Entries here add children, even on a template's copy and even when a child of that name
        // exists. Changing an existing child is what overrides are for.
        if (auto ch = j.find("children"); ch != j.end()) {
            if (!ch->is_array()) return Fail(where, "'children' must be a list") != nullptr;
            for (const auto& cj : *ch) {
                std::string childWhere = where + "/" + (cj.contains("name") && cj["name"].is_string()
                                                            ? cj["name"].get<std::string>()
                                                            : std::string("?"));
                if (!Build(cj, &go.transform(), nullptr, scopeRoot, childWhere))
                    return false;
            }
        }
        if (auto ov = j.find("overrides"); ov != j.end()) {
            if (!ov->is_object()) return Fail(where, "'overrides' must map paths to entries") != nullptr;
            // Paths start at this object, and each entry is applied in merge mode, so its
            // components change the ones already there. References inside keep the scope of the
            // outer entry and do not start at the object being overridden.
            for (auto it = ov->begin(); it != ov->end(); ++it) {
                Transform* target = go.transform().Find(it.key());
                if (!target) return Fail(where, "override path '" + it.key() + "' does not exist") != nullptr;
                if (!Apply(target->gameObject(), it.value(), scopeRoot, where + "/" + it.key(), true)) return false;
            }
        }
        return true;
    }

    bool ApplyComponent(GameObject& go, const Json& cj, GameObject* scopeRoot, const std::string& where, bool merge) {
        if (!cj.is_object()) return Fail(where, "a component entry must be an object") != nullptr;
        auto type = cj.find("type");
        if (type == cj.end() || !type->is_string()) return Fail(where, "a component entry needs a \"type\"") != nullptr;
        const std::string typeName = type->get<std::string>();
        const TypeDesc* desc = TypeRegistry::Get().ByName(typeName);
        if (!desc || !desc->isComponent) return Fail(where, "unknown component type '" + typeName + "'") != nullptr;
        Component* c = nullptr;
        const bool forceAdd = cj.contains("add") && cj["add"].is_boolean() && cj["add"].get<bool>();
        if (merge && !forceAdd) {
            // The first component of exactly this type is changed; one of a derived type does not
            // match. Without a match a new one is attached, and "add": true skips the search, so
            // that an object can get a second of the same type.
            for (auto& existing : go.components_)
                if (std::type_index(typeid(*existing)) == desc->type) {
                    c = existing.get();
                    break;
                }
        }
        if (!c) {
            if (!desc->create) return Fail(where, "component type '" + typeName + "' cannot be made from content") != nullptr;
            c = go.AttachComponent(desc->create(), false);
        }
        if (auto en = cj.find("enabled"); en != cj.end()) {
            if (!en->is_boolean()) return Fail(where, "field '" + typeName + ".enabled': expected true or false") != nullptr;
            c->enabled_ = en->get<bool>();
        }
        ReadContext ctx;
        std::string err;
        if (!desc->ReadFields(c, cj, ctx, err, true)) return Fail(where, err) != nullptr;
        // Queued even if the target exists already, so that all references are resolved at one
        // point. The scope is null for entries of a scene file.
        for (auto& p : ctx.pendingRefs) {
            pending_.push_back({std::move(p), scopeRoot, where + " (" + typeName + ")"});
        }
        return true;
    }

    // Follows a path down from `scope`, which an empty path or a dot names itself. For #0/Door it
    // takes the first child and then that child's first child named Door. Empty parts are skipped,
    // so Body//Door equals Body/Door. A part starting with # is read as a place, so a child whose
    // name begins that way can be reached only by its place.
    static GameObject* FindInScope(GameObject* scope, const std::string& path) {
        if (path.empty() || path == ".") return scope;
        Transform* cur = &scope->transform();
        std::string_view rest(path);
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            std::string_view part = rest.substr(0, slash);
            // Without a further slash `part` has taken the whole rest, and an empty `rest` ends
            // the loop.
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            if (part.empty() || part == ".") continue;
            Transform* next = nullptr;
            if (part[0] == '#') {
                const int index = std::atoi(std::string(part.substr(1)).c_str());
                if (index >= 0 && index < cur->childCount()) next = cur->GetChild(index);
            } else {
                for (Transform* c : cur->children())
                    if (c->gameObject().name == part) {
                        next = c;
                        break;
                    }
            }
            if (!next) return nullptr;
            cur = next;
        }
        return &cur->gameObject();
    }

    // Finds what a queued reference names and hands it to the field through `assign`. Finish stops
    // at the first false.
    bool ResolveOne(Pending& p) {
        const RefSpec& location = p.ref.location;
        switch (location.kind) {
            case RefSpec::Kind::External: {
                // With 3 outside references held, the indices 0..2 are accepted.
                if (location.external < 0 || location.external >= static_cast<int>(externals.size()))
                    return Fail(p.Where(), "bad outside reference") != nullptr;
                p.ref.assign(externals[static_cast<std::size_t>(location.external)]->target, nullptr);
                return true;
            }
            case RefSpec::Kind::Template: {
                // May load the template at this point, with a builder of its own. The field then
                // refers to the inactive prototype itself and not to a copy of it.
                GameObject* proto = const_cast<GameObject*>(TemplateForCopy(location.path));
                if (!proto) return Fail(p.Where(), "referenced template '" + location.path + "' could not be loaded") != nullptr;
                p.ref.assign(nullptr, proto);
                return true;
            }
            case RefSpec::Kind::Path: {
                // No scope means the entry came from a scene file, where a path begins with the
                // name of a root object.
                GameObject* target = p.scope ? FindInScope(p.scope, location.path) : FindInSceneRoots(location.path);
                if (!target) return Fail(p.Where(), "reference '" + location.path + "' names no object") != nullptr;
                p.ref.assign(nullptr, target);
                return true;
            }
        }
        return true;
    }

    // Splits off the first part as a root's name and leaves the rest to Transform::Find: Yard/Gate
    // looks for Gate below the root Yard. Outside a scene load there is no list of roots, and the
    // answer is null.
    GameObject* FindInSceneRoots(const std::string& path) {
        if (!sceneRoots_ || sceneRoots_->empty()) return nullptr;
        std::string_view rest(path);
        const auto slash = rest.find('/');
        const std::string_view head = rest.substr(0, slash);
        for (GameObject* r : *sceneRoots_)
            if (r->name == head) {
                if (slash == std::string_view::npos) return r;
                Transform* t = r->transform().Find(rest.substr(slash + 1));
                return t ? &t->gameObject() : nullptr;
            }
        return nullptr;
    }

public:
    // Only the pointer is kept. The list may still be filled after this call, but it must outlive
    // Finish, where it is read.
    void SetSceneRoots(const std::vector<GameObject*>* roots) { sceneRoots_ = roots; }

private:
    std::string source_;
    std::string error_;
    // In the order of making, each parent ahead of its children, which Finish needs for the active
    // flags and for waking parents first. These are references because hooks may destroy an object
    // before its turn comes.
    std::vector<Ref<GameObject>> created_;
    std::vector<Pending> pending_;
    std::vector<std::shared_ptr<const CopyPlan>> plans_;
    std::deque<std::string> planWhere_;  // where each planned copy was asked for (stable addresses)
    ReadContext readScratch_;
    std::string readError_;
    Scene* sceneScope_ = nullptr;
    const std::vector<GameObject*>* sceneRoots_ = nullptr;
};

Json SerializeHierarchy(const GameObject& root, WriteContext& ctx) {
    PrepareCopyWrite(ctx, root);
    std::function<Json(const GameObject&)> write = [&](const GameObject& go) {
        Json j = Json::object();
        // The nine keys below are written for every object. PlanNode counts on that and refuses an
        // entry that lacks one.
        j.get_ref<Json::object_t&>().reserve(9);
        j["name"] = go.name;
        j["tag"] = go.tag;
        j["layer"] = go.layer;
        j["active"] = go.activeSelf();
        WriteContext& w = ctx;
        Json pos, rot, scl;
        JsonTraits<glm::vec3>::Write(go.transform().localPosition(), pos, w);
        JsonTraits<glm::quat>::Write(go.transform().localRotation(), rot, w);
        JsonTraits<glm::vec3>::Write(go.transform().localScale(), scl, w);
        j["position"] = pos;
        j["rotation"] = rot;
        j["scale"] = scl;
        Json comps = Json::array();
        comps.get_ref<Json::array_t&>().reserve(go.components().size() - 1);
        for (const auto& c : go.components()) {
            // The transform is covered by position, rotation and scale above, and a new object has
            // its own, so it is not listed.
            if (c.get() == &go.transform()) continue;
            const TypeDesc* desc = TypeRegistry::Get().ByType(typeid(*c));
            if (!desc) {
                WarnNotRegistered(*c);
                continue;
            }
            Json cj = Json::object();
            cj.get_ref<Json::object_t&>().reserve(2 + desc->fields.size());
            cj["type"] = desc->name;
            cj["enabled"] = c->enabled();
            desc->WriteFields(c.get(), cj, w);
            comps.push_back(std::move(cj));
        }
        j["components"] = std::move(comps);
        Json kids = Json::array();
        kids.get_ref<Json::array_t&>().reserve(go.transform().children().size());
        for (Transform* child : go.transform().children()) kids.push_back(write(child->gameObject()));
        j["children"] = std::move(kids);
        return j;
    };
    return write(root);
}

// Builds one entry under `parent`, or in the active scene when that is null. On success the object
// is already awake if it is active, and `error` is left untouched; on failure nothing that was
// built remains.
GameObject* BuildObject(const Json& objectJson, const std::string& sourceName, Transform* parent, std::string* error) {
    ContentBuilder b(sourceName);
    Scene* scene = &Engine::Current()->scenes().activeScene();
    GameObject* go = b.Build(objectJson, parent, scene, nullptr, objectJson.value("name", std::string("?")));
    if (!b.Finish(go != nullptr && !b.failed())) {
        if (error) *error = b.error();
        return nullptr;
    }
    return go;
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    ContentBuilder b("copy of '" + original.name + "'");
    Scene* scene = &Engine::Current()->scenes().activeScene();
    GameObject* go = b.Copy(original, parent, scene, original.name);
    // Renamed before Finish, so Awake already sees the final name: a copy of car is called
    // car(Clone). Paths in references start below the copy's root, so its new name does not
    // disturb them.
    if (go) go->name = original.name + "(Clone)";
    if (!b.Finish(go != nullptr && !b.failed())) {
        spdlog::error("{}", b.error());
        return nullptr;
    }
    return go;
}

bool LoadSceneContent(Scene& scene, const std::string& path, std::string* error) {
    const std::string file = ContentRoot() + "/" + path;
    Json j;
    std::string err;
    if (!ReadJson(file, j, err)) {
        if (error) *error = "content error in " + file + ": " + err;
        return false;
    }
    auto objects = j.find("objects");
    if (objects == j.end() || !objects->is_array()) {
        if (error) *error = "content error in " + file + ": a scene file needs an \"objects\" list";
        return false;
    }
    ContentBuilder b(file);
    // Set before the first Build, which would otherwise make each top entry the scope of its own
    // paths.
    b.SetSceneScope(&scene);
    std::vector<GameObject*> roots;
    b.SetSceneRoots(&roots);
    bool ok = true;
    // All top entries are built before any reference is resolved, so an object may refer to a root
    // that comes later in the file. The first failing entry ends the loop, and Finish then
    // destroys the earlier ones too.
    for (const auto& oj : *objects) {
        const std::string where = oj.is_object() && oj.contains("name") && oj["name"].is_string()
                                      ? oj["name"].get<std::string>()
                                      : std::string("?");
        GameObject* go = b.Build(oj, nullptr, &scene, nullptr, where);
        if (!go) {
            ok = false;
            break;
        }
        roots.push_back(go);
    }
    // Scene paths start at the scene's roots, not at each object.
    if (!b.Finish(ok && !b.failed())) {
        if (error) *error = b.error();
        return false;
    }
    return true;
}

// Tells only whether the file can be opened; a template that exists may still fail to load.
bool TemplateExists(const std::string& resourcePath) {
    std::ifstream in(ContentRoot() + "/templates/" + resourcePath + ".json");
    return static_cast<bool>(in);
}

// The prototypes live in a scene under the holder object, so they are destroyed through the engine
// while one is running. The entries are dropped in either case.
void ClearTemplateCache() {
    for (auto& [path, entry] : TemplateCache())
        if (GameObject* p = entry.proto.get(); p && Engine::Current()) Engine::Current()->DestroyNow(p);
    TemplateCache().clear();
}

// Hands out a prototype that the caller may change. The description and plan written earlier are
// dropped, so the next copy writes the changed state. Changes made after that copy are not picked
// up until this is called again.
GameObject* LoadTemplate(const std::string& resourcePath) {
    GameObject* proto = const_cast<GameObject*>(TemplateForCopy(resourcePath));
    if (proto) {
        // The load above succeeded, so this finds the existing entry and does not add an empty
        // one.
        TemplateEntry& entry = TemplateCache()[resourcePath];
        entry.description.reset();
        entry.plan.reset();
    }
    return proto;
}

const GameObject* TemplateForCopy(const std::string& resourcePath) {
    Engine* engine = Engine::Current();
    auto& cache = TemplateCache();
    // A prototype that was destroyed, or that belongs to an earlier engine, does not count; the
    // file is then read again and the entry replaced at the end.
    if (auto it = cache.find(resourcePath); it != cache.end() && it->second.proto && it->second.engine == engine)
        return it->second.proto.get();
    // If A uses B and B uses A, building B asks for A while A is still being built and is turned
    // away here. Without this the two would load each other until the stack ran out.
    if (TemplatesLoading().count(resourcePath)) {
        spdlog::error("content error: template '{}' builds on itself", resourcePath);
        return nullptr;
    }
    const std::string file = ContentRoot() + "/templates/" + resourcePath + ".json";
    Json j;
    std::string err;
    if (!ReadJson(file, j, err)) {
        spdlog::error("Template '{}' not found ({}: {})", resourcePath, file, err);
        return nullptr;
    }
    // The entry may be the whole file or sit under an "object" key.
    const Json& oj = j.contains("object") ? j["object"] : j;
    // Templates wait, inactive, under one hidden holder in the persistent scene.
    static Ref<GameObject> holder;
    static Engine* holderEngine = nullptr;
    // The holder outlives single calls but not its engine, so it is made anew when it was
    // destroyed or when the engine has changed.
    if (!holder || holderEngine != engine) {
        GameObject* h = engine->NewObject("__templates", &engine->scenes().persistentScene());
        // Must be inactive before a template is built below it: Finish takes the active state from
        // the parent, and this is what keeps prototypes from waking.
        h->SetActive(false);
        holder = Ref<GameObject>(h);
        holderEngine = engine;
    }
    // Stays marked until after Finish, because resolving references can load further templates as
    // well.
    TemplatesLoading().insert(resourcePath);
    ContentBuilder b(file);
    GameObject* proto = b.Build(oj, &holder->transform(), nullptr, nullptr, oj.value("name", resourcePath));
    const bool ok = b.Finish(proto != nullptr && !b.failed());
    // Taken out on failure too, or this path would be refused as building on itself from then on.
    TemplatesLoading().erase(resourcePath);
    if (!ok) {
        spdlog::error("{}", b.error());
        return nullptr;
    }
    // Stored only after a build that succeeded, so a failed template is tried again at the next
    // request. The description, externals and plan start empty and are filled by the first copy.
    cache[resourcePath] = {Ref<GameObject>(proto), engine, nullptr, {}, nullptr};
    return proto;
}

}  // namespace cy
