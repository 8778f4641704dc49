#pragma once
// Named design events. Each event is appended as one JSON line
// {"event": name, "value": v or null, "time": unix seconds} to the output file and handed to
// in-memory subscribers (tests, a future remote service). Writing never throws; a failing
// file is logged once. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cy {

class Analytics {
public:
    static Analytics& Get();

    /// Appends events to `path` from now on; empty returns to DataDirectory / "analytics.jsonl".
    void SetOutputFile(const std::string& path);
    /// The file the next event goes to.
    std::string OutputFile() const;

    /// Records one event, optionally with a value.
    void DesignEvent(const std::string& name, std::optional<float> value = {});

    using Callback = std::function<void(const std::string& name, std::optional<float> value)>;
    /// `callback` sees every later event until unsubscribed. Returns its id.
    int Subscribe(Callback callback);
    void Unsubscribe(int id);
    void ClearSubscribers();

private:
    std::string outputFile_;
    std::string failedFile_;  // the file whose failure was already logged
    std::vector<std::pair<int, Callback>> subscribers_;
    int nextId_ = 1;
};

}  // namespace cy
