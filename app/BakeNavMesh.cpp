// `crashyard --bake-navmesh <scene>`: opens the scene as a run does, lets each navigation
// surface in it gather its static geometry at its first run and build its mesh afresh, and
// writes the meshes as the read-only files every run looks in first (<content>/navmeshes;
// a file is named by the key of the geometry and build settings it was made from). Run it
// after changing an arena or its navigation settings, and commit the files it writes.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "RunOptions.h"
#include "modes/HeadlessMatch.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/navigation/NavMeshCache.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/storage/KeyValueStore.h"

namespace crashyard {

namespace {

namespace fs = std::filesystem;

void QuietConsole() {
    for (const spdlog::sink_ptr& sink : spdlog::default_logger()->sinks())
        if (std::dynamic_pointer_cast<spdlog::sinks::stderr_color_sink_mt>(sink) ||
            std::dynamic_pointer_cast<spdlog::sinks::stdout_color_sink_mt>(sink))
            sink->set_level(spdlog::level::warn);
}

/// Bakes the surfaces of the scene at `index` into `out`. Exit code as RunBakeNavMesh's.
int BakeScene(std::vector<cy::SceneInfo> scenes, int index, const fs::path& out) {
    const std::string name = scenes[static_cast<std::size_t>(index)].name;
    cy::Engine engine;
    engine.scenes().SetBuildList(std::move(scenes));
    if (!engine.scenes().LoadSceneNow(index)) {
        std::cerr << "crashyard: the scene " << name << " could not be loaded (see the log)" << std::endl;
        return 1;
    }
    std::vector<cy::NavMeshSurface*> surfaces;
    for (const cy::GameObject* root : engine.scenes().activeScene().rootObjects())
        root->GetComponentsInChildren(surfaces);
    // Built, not taken from an older bake or a cache: the point is a fresh mesh.
    for (cy::NavMeshSurface* s : surfaces) s->useCache = false;
    // Surfaces gather at their first run, after the scene's other objects have started:
    // the same moment, and so the same geometry and key, as in play.
    engine.Tick();

    const cy::NavMeshCache files(out);
    std::set<std::string> written;  // file names
    for (cy::NavMeshSurface* s : surfaces) {
        if (!s->isActiveAndEnabled()) continue;
        if (!s->navMesh() && !s->BuildNavMesh()) {
            std::cerr << "crashyard: no navigation mesh for " << s->gameObject().name << " in " << name
                      << " (see the log)" << std::endl;
            return 1;
        }
        std::string why;
        if (!files.Store(s->meshKey(), *s->navMesh(), why)) {
            std::cerr << "crashyard: cannot write " << files.FileFor(s->meshKey()).string() << ": " << why << std::endl;
            return 1;
        }
        written.insert(files.FileFor(s->meshKey()).filename().string());
        std::cout << "baked " << name << "/" << s->gameObject().name << ": " << files.FileFor(s->meshKey()).string()
                  << " (" << s->navMesh()->polyCount() << " polygons)" << std::endl;
    }
    if (written.empty()) {
        std::cerr << "crashyard: the scene " << name << " has no navigation surface to bake" << std::endl;
        return 1;
    }
    // Older bakes of this scene are no longer found by anyone; other scenes may share the
    // folder, so they are only pointed out.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(out, ec))
        if (e.path().extension() == ".nav" && !written.count(e.path().filename().string()))
            std::cout << "not a mesh of " << name << " now (delete it unless another scene uses it): "
                      << e.path().string() << std::endl;
    return 0;
}

}  // namespace

int RunBakeNavMesh(const RunOptions& opt) {
    std::vector<cy::SceneInfo> scenes = cy::ReadBuildList();
    int index = -1;
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].name == opt.bakeNavMesh) index = static_cast<int>(i);
    if (index < 0) {
        std::cerr << "crashyard: no scene called '" << opt.bakeNavMesh << "' in the build list" << std::endl;
        return 2;
    }
    // The scene may write a profile and settings as it wakes: without --data-dir it gets a
    // throw-away folder, so baking leaves a player's saves alone.
    RunOptions run = opt;
    fs::path scratch;
    if (run.dataDir.empty()) {
        scratch = fs::temp_directory_path() / ("crashyard-bake-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(scratch, ec);
        run.dataDir = scratch.string();
    }
    if (!PrepareRun(run)) return 1;
    QuietConsole();
    const fs::path out = opt.bakeOut.empty() ? cy::NavMeshSurface::BakedMeshDirectory() : fs::path(opt.bakeOut);
    const int code = BakeScene(std::move(scenes), index, out);
    cy::KeyValueStore::Default().Close();
    if (!scratch.empty()) {
        spdlog::default_logger()->flush();
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    return code;
}

}  // namespace crashyard
