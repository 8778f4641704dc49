/*
 * Sets up what a run needs before any scene opens. The data directory comes first, because the log
 * and the analytics file are both placed inside it.
 */
#include <iostream>

#include <spdlog/spdlog.h>

#include "RunOptions.h"
#include "platform/math/Random.h"
#include "platform/services/Analytics.h"
#include "platform/services/Log.h"
#include "platform/storage/DataDirectory.h"

namespace crashyard {

bool PrepareRun(const RunOptions& opt) {
    // Without the option, the directory stays whatever DataDirectory gives by itself.
    if (!opt.dataDir.empty()) cy::DataDirectory::Set(opt.dataDir);
    const std::string dir = cy::DataDirectory::Get();
    if (!cy::CreateDirectories(dir)) {
        std::cerr << "crashyard: cannot create the data directory " << dir << std::endl;
        return false;
    }
    cy::InitLogging(dir + "/crashyard.log", true);
    cy::Analytics::Get().SetOutputFile(dir + "/analytics.jsonl");
    cy::Random::Seed(opt.seed);
    spdlog::info("Crashyard starting (data directory {}, seed {})", dir, opt.seed);
    return true;
}

}  // namespace crashyard
