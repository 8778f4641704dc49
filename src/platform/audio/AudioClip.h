#pragma once
// Sound clips by name. The game only needs a clip's name and length; the window front-end
// keeps its decoded samples in `frontEndData`. A clip becomes known by Register, or the
// first time its name is asked for: from "sounds/<name>.wav" under the content folder (the
// length read from the file's header), else from the clip table "sounds/clips.json":
//
//   {"clips": [{"name": "Engine", "length": 1.0, "loop": true},
//              {"name": "Crash", "length": 1.2, "path": "sounds/crash.ogg"}]}
//
// The table is the one list of the game's sounds: headless runs take the lengths from it,
// and the window's synthesiser makes every entry without a "path" to the length it gives.
// A content folder without a table of its own (a test's or a mod's scenes) uses the game's
// built-in one. A missing or unusable table, or bad entries in it, log one line per folder.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Reflect.h"

namespace cy {

struct AudioClip {
    std::string name;
    float length = 0.f;       ///< s at pitch 1
    int frequency = 44100;    ///< samples per second
    int channels = 1;
    std::string path;         ///< file under the content folder, "" when unknown
    /// Whatever the audio back-end keeps for this clip (decoded samples, a handle).
    std::shared_ptr<void> frontEndData;
    /// Made to repeat without a seam (an engine hum); a one-shot otherwise.
    bool loop = false;
};

class AudioClips {
public:
    /// The clip of that name, or null (logged once per name) when there is none.
    static const AudioClip* Find(std::string_view name);
    /// Makes a clip known (replacing any earlier one of the same name); the pointer stays
    /// valid for the run.
    static const AudioClip* Register(AudioClip clip);
    /// Reads the length, rate and channel count from a RIFF/WAVE file's header.
    static bool ReadWavInfo(const std::string& file, AudioClip& out, std::string* error = nullptr);
    /// Reads the clip table of the content folder now (it is read at most once per folder,
    /// else on the first name nothing else knows). False, with one line logged, when the
    /// folder has no usable table.
    static bool LoadTable();
    /// The entries of the content folder's clip table, in file order, as listed (a sound
    /// file of the same name may stand in for an entry when the clip is looked up).
    static const std::vector<AudioClip>& TableEntries();
    /// Forgets every clip (tests that change the content folder).
    static void Clear();
    /// Grows whenever a clip is registered or the clips are cleared.
    static unsigned generation();
};

/// A clip field of a component: the clip's name in content, looked up on first use.
struct AudioClipRef {
    std::string name;

    AudioClipRef() = default;
    AudioClipRef(std::string clipName) : name(std::move(clipName)) {}
    AudioClipRef(const char* clipName) : name(clipName) {}
    AudioClipRef(const AudioClip* c);

    /// The clip, or null when the name is empty or unknown.
    const AudioClip* get() const;
    explicit operator bool() const { return get() != nullptr; }

private:
    mutable const AudioClip* cached_ = nullptr;
    mutable unsigned cachedGeneration_ = 0;
};

/// A clip name (string) or null.
template <> struct JsonTraits<AudioClipRef> {
    static bool Read(const Json& j, AudioClipRef& v, ReadContext&, std::string& err);
    static void Write(const AudioClipRef& v, Json& out, WriteContext&);
};

}  // namespace cy
