/*
 * Loads one term table per language from a folder of JSON files and answers text lookups in the
 * current language. Lookups and language queries first go through EnsureLoaded, which reads the
 * default folder unless a load has already been tried. LoadFrom builds the new tables aside and
 * swaps them in only when at least one was read. Both LoadFrom and SetLanguage can change the
 * current language, and Notify then tells the subscribers.
 */
#include "platform/services/Localization.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/storage/JsonFile.h"

namespace cy {

namespace {

// Compared with file stems, so it has to match the file name's case exactly.
constexpr const char* kPreferredLanguage = "English";

}  // namespace

Localization& Localization::Get() {
    static Localization instance;
    return instance;
}

std::string Localization::DefaultDirectory() {
#ifdef CRASHYARD_CONTENT_DIR
    return std::string(CRASHYARD_CONTENT_DIR) + "/terms";
#else
    return "content/terms";
#endif
}

// A failed load also counts as the one attempt, so a missing folder is not read again on each
// lookup. An explicit LoadFrom can still try again.
void Localization::EnsureLoaded() {
    if (loadAttempted_) return;
    LoadFrom(DefaultDirectory());
}

bool Localization::LoadFrom(const std::string& directory) {
    loadAttempted_ = true;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    if (ec) {
        spdlog::error("Localization :: cannot read term folder '{}': {}", directory, ec.message());
        return false;
    }
    // Filled separately from tables_, so a failed load leaves the old texts in use.
    std::map<std::string, Table, std::less<>> tables;
    for (const auto& entry : it) {
        const std::filesystem::path& file = entry.path();
        if (file.extension() != ".json" || !entry.is_regular_file(ec)) continue;
        // Content files are read-only data: parse them here instead of ReadJsonFile, which
        // would move a broken save aside.
        const std::optional<std::string> text = ReadTextFile(file.string());
        if (!text) continue;
        // With exceptions turned off, a syntax error gives a discarded value, which the next test
        // catches.
        const auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            spdlog::error("Localization :: '{}' is not a JSON object of terms; language skipped", file.string());
            continue;
        }
        Table table;
        for (const auto& [term, value] : json.items()) {
            if (value.is_string()) table.emplace(term, value.get<std::string>());
            else spdlog::warn("Localization :: term '{}' in '{}' is not a text; ignored", term, file.string());
        }
        // The stem is the language name: "German.json" becomes "German". An empty object still
        // counts as a language.
        tables.emplace(file.stem().string(), std::move(table));
    }
    if (tables.empty()) {
        spdlog::error("Localization :: no term tables found in '{}'", directory);
        return false;
    }
    tables_ = std::move(tables);
    warned_.clear();
    const std::string previous = current_;
    // The map is sorted, so with just French and German loaded and no current language, the choice
    // is French.
    if (!tables_.contains(current_)) current_ = tables_.contains(kPreferredLanguage) ? kPreferredLanguage : tables_.begin()->first;
    // The first load starts from an empty name and stays silent. So does a reload that keeps the
    // language.
    if (!previous.empty() && previous != current_) Notify();
    return true;
}

// A missing term comes back as its own text, so a screen still shows something. The warning is
// given once per term until the next successful load, even if the language changes in between.
std::string Localization::Translate(std::string_view term) {
    EnsureLoaded();
    if (auto table = tables_.find(current_); table != tables_.end()) {
        if (auto text = table->second.find(term); text != table->second.end()) return text->second;
    }
    if (!warned_.contains(term)) {
        warned_.emplace(term);
        spdlog::warn("Localization :: no text for term '{}' in '{}'", term, current_);
    }
    return std::string(term);
}

// The reference follows later switches; copy the string to keep the old name.
const std::string& Localization::CurrentLanguage() {
    EnsureLoaded();
    return current_;
}

bool Localization::SetLanguage(std::string_view language) {
    EnsureLoaded();
    auto table = tables_.find(language);
    if (table == tables_.end()) {
        spdlog::error("Localization :: unknown language '{}'; staying with '{}'", language, current_);
        return false;
    }
    if (table->first == current_) return true;
    current_ = table->first;
    spdlog::info("Localization :: language set to {}", current_);
    Notify();
    return true;
}

std::vector<std::string> Localization::Languages() {
    EnsureLoaded();
    std::vector<std::string> names;
    for (const auto& [name, table] : tables_) names.push_back(name);
    return names;
}

void Localization::Notify() {
    // Walk a copy, so a callback may subscribe or unsubscribe (even itself) safely; one
    // removed during the walk is not called any more.
    const auto subscribers = subscribers_;
    // A callback added during this walk is not in the copy and first runs at the next change.
    for (const auto& [id, callback] : subscribers) {
        const bool stillSubscribed = std::any_of(subscribers_.begin(), subscribers_.end(),
                                                 [id = id](const auto& s) { return s.first == id; });
        if (stillSubscribed) callback(current_);
    }
}

int Localization::Subscribe(Callback callback) {
    const int id = nextId_++;
    subscribers_.emplace_back(id, std::move(callback));
    return id;
}

void Localization::Unsubscribe(int id) {
    std::erase_if(subscribers_, [id](const auto& s) { return s.first == id; });
}

}  // namespace cy
