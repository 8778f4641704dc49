#pragma once
// Display texts by term. Each language is one flat JSON object (term -> text) in
// <directory>/<Language>.json, e.g. content/terms/German.json. Screens subscribe to hear
// when the language changes so they can translate their texts again. Main thread only.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cy {

class Localization {
public:
    /// The process-wide tables. Loads the game's content/terms on first use unless LoadFrom
    /// was called before.
    static Localization& Get();
    /// Where the game's term tables live in the source tree.
    static std::string DefaultDirectory();

    /// Loads every <Language>.json in `directory`, replacing the tables loaded before. Keeps the
    /// current language if it is still there, else English, else the first one. False (logged)
    /// when nothing could be loaded; the old tables then stay.
    bool LoadFrom(const std::string& directory);

    /// The text of `term` in the current language; the term itself if it has none (logged once).
    std::string Translate(std::string_view term);
    /// The current language's name, e.g. "English"; empty when no tables are loaded.
    const std::string& CurrentLanguage();
    /// Switches language and tells subscribers; an unknown name is logged and changes nothing.
    bool SetLanguage(std::string_view language);
    /// Names of the loaded languages, sorted.
    std::vector<std::string> Languages();

    using Callback = std::function<void(const std::string& language)>;
    /// `callback` runs after every language change until unsubscribed. Returns its id.
    int Subscribe(Callback callback);
    void Unsubscribe(int id);

private:
    using Table = std::map<std::string, std::string, std::less<>>;

    void EnsureLoaded();
    void Notify();

    std::map<std::string, Table, std::less<>> tables_;
    std::string current_;
    std::set<std::string, std::less<>> warned_;
    std::vector<std::pair<int, Callback>> subscribers_;
    int nextId_ = 1;
    bool loadAttempted_ = false;
};

}  // namespace cy
