/*
 * Keeps the registry of sound clips by name and resolves the references that components hold to
 * them. A name is looked for among the known clips, then as a wav file under the content folder,
 * then in the JSON clip table, which is read only when a name gets that far or a caller asks for
 * it. A replaced or cleared clip is retired, not freed, and the generation number goes up, so an
 * AudioClipRef notices that its cached pointer is old and looks again by name.
 */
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

// The one registry behind the static functions of AudioClips. Nothing here locks, so calls must
// not overlap between threads.
struct ClipState {
    // Clips never move once made: components keep pointers to them.
    std::unordered_map<std::string, std::unique_ptr<AudioClip>> byName;
    // Names already reported as missing or unreadable: Find answers null for them without touching
    // the disk until Register or Clear removes them.
    std::set<std::string> warned;
    std::string tableLoadedFor;  // content folder whose clip table was read
    bool tableOk = false;
    std::vector<AudioClip> table;  // the entries as listed
    // Clips replaced by Register stay alive (callers may still point at them).
    std::vector<std::unique_ptr<AudioClip>> retired;
    // Starts above the 0 of a fresh AudioClipRef, so it does not match a reference that has not
    // been looked up.
    unsigned generation = 1;
};
ClipState& State() {
    static ClipState s;
    return s;
}

// Little-endian, whatever the machine: the bytes 44 AC 00 00 give 0xAC44, which is 44100.
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

constexpr const char* kTablePath = "/sounds/clips.json";

bool IsFile(const std::string& path) { return static_cast<bool>(std::ifstream(path)); }

/// One entry of the table, or why it cannot be used.
bool ReadEntry(const Json& c, AudioClip& clip, std::string& why) {
    auto fail = [&why, &clip](const std::string& what) {
        why = clip.name.empty() ? what : "'" + clip.name + "': " + what;
        return false;
    };
    if (!c.is_object()) return fail("not an object");
    const auto name = c.find("name");
    if (name == c.end() || !name->is_string() || name->get<std::string>().empty()) return fail("needs a \"name\"");
    clip.name = name->get<std::string>();
    if (const auto path = c.find("path"); path != c.end()) {
        if (!path->is_string()) return fail("\"path\" must be a text");
        clip.path = path->get<std::string>();
    }
    if (const auto length = c.find("length"); length != c.end()) {
        if (!length->is_number() || !(length->get<float>() > 0.f)) return fail("\"length\" must be seconds above 0");
        clip.length = length->get<float>();
    } else if (clip.path.empty()) {
        // Nothing else could tell how long a made clip is.
        return fail("needs a \"length\" or a \"path\"");
    }
    if (const auto loop = c.find("loop"); loop != c.end()) {
        if (!loop->is_boolean()) return fail("\"loop\" must be true or false");
        clip.loop = loop->get<bool>();
    }
    for (int* field : {&clip.frequency, &clip.channels}) {
        const char* key = field == &clip.frequency ? "frequency" : "channels";
        if (const auto v = c.find(key); v != c.end()) {
            if (!v->is_number_integer() || v->get<int>() <= 0) return fail(std::string("\"") + key + "\" must be a whole number above 0");
            *field = v->get<int>();
        }
    }
    return true;
}

/// Reads `file` into `out`. False with the reason when the file as a whole is unusable; bad
/// entries are skipped and described in `skipped`.
bool ReadTable(const std::string& file, std::vector<AudioClip>& out, std::string& problem, std::string& skipped) {
    std::ifstream in(file);
    if (!in) {
        problem = "is missing";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Json j;
    try {
        // The last two arguments make parse errors throw and let the file contain comments.
        j = Json::parse(ss.str(), nullptr, true, true);
    } catch (const Json::parse_error& e) {
        problem = std::string("is not JSON (") + e.what() + ")";
        return false;
    }
    const auto clips = j.is_object() ? j.find("clips") : j.end();
    if (!j.is_object() || clips == j.end() || !clips->is_array()) {
        problem = "needs a \"clips\" list";
        return false;
    }
    int bad = 0;
    std::string first;
    std::set<std::string> names;
    for (std::size_t i = 0; i < clips->size(); ++i) {
        AudioClip clip;
        std::string why;
        // A name is noted only once its entry has passed, so a broken entry does not block a later
        // good one. Of two good entries the first is kept.
        if (ReadEntry((*clips)[i], clip, why) && !names.insert(clip.name).second) why = "'" + clip.name + "' is listed twice";
        if (!why.empty()) {
            // Only the first reason is kept, with entries counted from 1: a bad second entry out
            // of five reads "1 of 5 entries skipped (entry 2: ...)".
            if (bad++ == 0) first = "entry " + std::to_string(i + 1) + ": " + why;
            continue;
        }
        out.push_back(std::move(clip));
    }
    if (bad > 0)
        skipped = std::to_string(bad) + " of " + std::to_string(clips->size()) + " entries skipped (" + first + ")";
    return true;
}

// Reads the table for `root` once and returns the remembered result after that. The folder is
// noted before reading, so a failure is not tried or logged again until the folder changes or
// Clear runs. Clips already in byName stay as they are.
bool LoadTableFor(const std::string& root) {
    auto& s = State();
    if (s.tableLoadedFor == root) return s.tableOk;
    s.tableLoadedFor = root;
    s.table.clear();
    s.tableOk = false;

    std::string file = root + kTablePath;
    const std::string builtIn = std::string(CRASHYARD_CONTENT_DIR) + kTablePath;
    // If neither file exists, `file` keeps the folder's own path, and that is the one the error
    // names.
    if (!IsFile(file) && file != builtIn && IsFile(builtIn)) {
        spdlog::info("AudioClip :: {} has no sounds/clips.json; using the game's own clip table", root);
        file = builtIn;
    }
    std::string problem, skipped;
    if (!ReadTable(file, s.table, problem, skipped)) {
        spdlog::error("AudioClip :: the clip table {} {}; only clips with a sound file of their own can play", file, problem);
        s.table.clear();
        return false;
    }
    if (!skipped.empty()) spdlog::error("AudioClip :: {}: {}", file, skipped);
    for (const AudioClip& clip : s.table) {
        // Registered clips win over the table; a sound file of the clip's name stands in for
        // a made one, and Find reads its header when it is first asked for.
        if (s.byName.count(clip.name)) continue;
        if (clip.path.empty() && IsFile(root + "/sounds/" + clip.name + ".wav")) continue;
        s.byName[clip.name] = std::make_unique<AudioClip>(clip);
    }
    s.tableOk = true;
    return true;
}

}  // namespace

// Walks the RIFF chunks until it meets the sample data and works out the length from the header
// numbers, without reading any samples. `out` is written only on success, and its name and path
// are left to the caller.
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
            // Chunks are padded to an even size. 16 bytes are already read, so a size of 18 skips
            // 2 more, and a size of 17 skips 1 plus the pad byte.
            in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1u)), std::ios::cur);
        } else if (id == "data") {
            if (!haveFormat || byteRate == 0) return fail("data before a usable format chunk");
            // The data chunk's bytes over the bytes per second: 176400 at 88200 gives 2 s.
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
        // A sound file that cannot be read ends the search: the table is not asked, and the name
        // counts as missing from now on.
        if (s.warned.insert(name).second) spdlog::error("AudioClip :: {}", err);
        return nullptr;
    }
    LoadTableFor(ContentRoot());
    if (auto it = s.byName.find(name); it != s.byName.end()) return it->second.get();
    if (s.warned.insert(name).second) spdlog::warn("AudioClip :: no clip named '{}'", name);
    return nullptr;
}

// The old clip moves to `retired`, which is never emptied, so pointers handed out before stay
// valid. The name is used before the last step moves the clip away.
const AudioClip* AudioClips::Register(AudioClip clip) {
    auto& s = State();
    auto& slot = s.byName[clip.name];
    if (slot) s.retired.push_back(std::move(slot));
    s.warned.erase(clip.name);
    ++s.generation;
    slot = std::make_unique<AudioClip>(std::move(clip));
    return slot.get();
}

bool AudioClips::LoadTable() {
    const bool ok = LoadTableFor(ContentRoot());
    ++State().generation;  // references that missed a clip look again
    return ok;
}

const std::vector<AudioClip>& AudioClips::TableEntries() {
    LoadTableFor(ContentRoot());
    return State().table;
}

// Also forgets which folder was read, so the next lookup that needs the table reads it afresh.
void AudioClips::Clear() {
    auto& s = State();
    for (auto& [name, clip] : s.byName) s.retired.push_back(std::move(clip));
    s.byName.clear();
    s.warned.clear();
    s.tableLoadedFor.clear();
    s.table.clear();
    s.tableOk = false;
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

// The name is compared too because it is a public field and may have been reassigned since the
// lookup. A null result is not reused: each call asks Find again, which answers quickly for a name
// in `warned`.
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

// An empty name is written as null, which Read turns back into an empty reference.
void JsonTraits<AudioClipRef>::Write(const AudioClipRef& v, Json& out, WriteContext&) {
    if (v.name.empty())
        out = nullptr;
    else
        out = v.name;
}

}  // namespace cy
