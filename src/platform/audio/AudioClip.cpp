#include "platform/audio/AudioClip.h"

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "platform/core/Content.h"

namespace cy {

namespace {

struct ClipState {
    // Clips never move once made: components keep pointers to them.
    std::unordered_map<std::string, std::unique_ptr<AudioClip>> byName;
    std::set<std::string> warned;
    std::string tableLoadedFor;  // content folder whose clips.json was read
    // Clips replaced by Register stay alive (callers may still point at them).
    std::vector<std::unique_ptr<AudioClip>> retired;
    unsigned generation = 1;
};
ClipState& State() {
    static ClipState s;
    return s;
}

std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void LoadTable() {
    auto& s = State();
    const std::string root = ContentRoot();
    if (s.tableLoadedFor == root) return;
    s.tableLoadedFor = root;
    const std::string file = root + "/sounds/clips.json";

    std::ifstream in(file);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    const Json j = Json::parse(ss.str(), nullptr, false, true);
    auto clips = j.is_object() ? j.find("clips") : j.end();
    if (j.is_discarded() || !j.is_object() || clips == j.end() || !clips->is_array()) {
        spdlog::error("AudioClip :: {} needs a \"clips\" list", file);
        return;
    }
    for (const auto& c : *clips) {
        if (!c.is_object() || !c.contains("name") || !c["name"].is_string()) {
            spdlog::error("AudioClip :: {}: a clip entry needs a \"name\"", file);
            continue;
        }
        AudioClip clip;
        clip.name = c["name"].get<std::string>();
        if (c.contains("length") && c["length"].is_number()) clip.length = c["length"].get<float>();
        if (c.contains("frequency") && c["frequency"].is_number_integer()) clip.frequency = c["frequency"].get<int>();
        if (c.contains("channels") && c["channels"].is_number_integer()) clip.channels = c["channels"].get<int>();
        if (c.contains("path") && c["path"].is_string()) clip.path = c["path"].get<std::string>();
        // Registered clips win over the table.
        const std::string key = clip.name;
        if (!s.byName.count(key)) s.byName[key] = std::make_unique<AudioClip>(std::move(clip));
    }
}

}  // namespace

bool AudioClips::ReadWavInfo(const std::string& file, AudioClip& out, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = file + ": " + what;
        return false;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot open file");
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::string(reinterpret_cast<char*>(head), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(head + 8), 4) != "WAVE")
        return fail("not a RIFF/WAVE file");
    std::uint32_t byteRate = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    unsigned char chunk[8];
    while (in.read(reinterpret_cast<char*>(chunk), 8)) {
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const std::uint32_t size = U32(chunk + 4);
        if (id == "fmt ") {
            unsigned char fmt[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return fail("broken format chunk");
            channels = U16(fmt + 2);
            rate = U32(fmt + 4);
            byteRate = U32(fmt + 8);
            haveFormat = true;
            in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1u)), std::ios::cur);
        } else if (id == "data") {
            if (!haveFormat || byteRate == 0) return fail("data before a usable format chunk");
            out.length = static_cast<float>(static_cast<double>(size) / byteRate);
            out.frequency = static_cast<int>(rate);
            out.channels = channels;
            return true;
        } else {
            in.seekg(static_cast<std::streamoff>(size + (size & 1u)), std::ios::cur);
        }
    }
    return fail("no data chunk");
}

const AudioClip* AudioClips::Find(std::string_view nameView) {
    auto& s = State();
    const std::string name(nameView);
    if (auto it = s.byName.find(name); it != s.byName.end()) return it->second.get();
    if (name.empty() || s.warned.count(name)) return nullptr;  // known to be missing
    const std::string wav = ContentRoot() + "/sounds/" + name + ".wav";
    if (std::ifstream(wav)) {
        AudioClip clip;
        clip.name = name;
        clip.path = "sounds/" + name + ".wav";
        std::string err;
        if (ReadWavInfo(wav, clip, &err)) return Register(std::move(clip));
        if (s.warned.insert(name).second) spdlog::error("AudioClip :: {}", err);
        return nullptr;
    }
    LoadTable();
    if (auto it = s.byName.find(name); it != s.byName.end()) return it->second.get();
    if (s.warned.insert(name).second) spdlog::warn("AudioClip :: no clip named '{}'", name);
    return nullptr;
}

const AudioClip* AudioClips::Register(AudioClip clip) {
    auto& s = State();
    auto& slot = s.byName[clip.name];
    if (slot) s.retired.push_back(std::move(slot));
    s.warned.erase(clip.name);
    ++s.generation;
    slot = std::make_unique<AudioClip>(std::move(clip));
    return slot.get();
}

void AudioClips::Clear() {
    auto& s = State();
    for (auto& [name, clip] : s.byName) s.retired.push_back(std::move(clip));
    s.byName.clear();
    s.warned.clear();
    s.tableLoadedFor.clear();
    ++s.generation;
}

unsigned AudioClips::generation() { return State().generation; }

AudioClipRef::AudioClipRef(const AudioClip* c) {
    if (c) {
        name = c->name;
        cached_ = c;
        cachedGeneration_ = AudioClips::generation();
    }
}

const AudioClip* AudioClipRef::get() const {
    if (name.empty()) return nullptr;
    const unsigned gen = AudioClips::generation();
    if (cachedGeneration_ == gen && cached_ && cached_->name == name) return cached_;
    cached_ = AudioClips::Find(name);
    // Finding may have registered the clip: remember the generation after it.
    cachedGeneration_ = AudioClips::generation();
    return cached_;
}

bool JsonTraits<AudioClipRef>::Read(const Json& j, AudioClipRef& v, ReadContext&, std::string& err) {
    if (j.is_null()) {
        v = AudioClipRef();
        return true;
    }
    if (!j.is_string()) {
        err = "expected a clip name or null";
        return false;
    }
    // Looked up when first played: a missing sound file is logged then, not a content error.
    v = AudioClipRef(j.get<std::string>());
    return true;
}

void JsonTraits<AudioClipRef>::Write(const AudioClipRef& v, Json& out, WriteContext&) {
    if (v.name.empty())
        out = nullptr;
    else
        out = v.name;
}

}  // namespace cy
