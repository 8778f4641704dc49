// Once warmed up, the per-frame work of effects, sound, animation and the draw lists must
// not allocate: particle simulation, audio sources and events, animators, skid marks,
// material tweaks and the render-list queries. Copies and pools prepared at set-up are taken
// in play without allocating.

#include <gtest/gtest.h>

#include "../support/CountingNew.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/SkidMarks.h"

namespace cy {
namespace {

// Builds a scene with crates, a camera, smoke, a looping sound, an animator and skid marks, runs
// the same frame lambda 2000 times so that buffers reach their full size, then counts allocations
// over 300 more frames. The checks after the count show that the queries and the skid ring really
// had work to do, so a zero is not the zero of an empty scene.
TEST(RenderNoAlloc, SteadyFramesDoNotAllocate) {
    Engine engine;
    AudioClips::Register({"Loop", 0.5f, 44100, 1, "", nullptr});
    AudioClips::Register({"Hit", 0.1f, 44100, 1, "", nullptr});

    for (int i = 0; i < 20; ++i) {
        GameObject* go = CreateGameObject("Crate");
        go->AddComponent<MeshFilter>()->SetMesh("Cube");
        go->AddComponent<MeshRenderer>()->material().EnableKeyword("_EMISSION");
    }
    CreateGameObject("Cam")->AddComponent<Camera>();
    GameObject* fx = CreateGameObject("Smoke");
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->main.maxParticles = 100;
    // With 400 particles a second living at least 0.2 s, the rate alone keeps some 80 alive, so
    // the pool of 100 stays nearly full and the later check for more than 50 has room.
    ps->main.startLifetime = FloatRange(0.2f, 0.6f);
    ps->main.gravityModifier = 0.5f;
    ps->emission.rateOverTime = 400.f;
    ps->emission.bursts = {ParticleBurst{0.1f, 10, 20, 3, 0.1f, 0.5f}};
    ps->colorOverLifetime.enabled = true;
    ps->sizeOverLifetime.enabled = true;
    ps->Play();
    auto* src = CreateGameObject("Engine")->AddComponent<AudioSource>();
    src->clip = "Loop";
    src->loop = true;
    src->Play();
    auto* anim = CreateGameObject("Shark")->AddComponent<Animator>();
    anim->states = {AnimatorState{"Idle", 1.f, true, 1.f, {}}, AnimatorState{"Bite", 0.3f, false, 1.f, {}}};
    anim->transitions = {AnimatorTransition{"Idle", "Bite", "Bite", 0.1f, -1.f},
                         AnimatorTransition{"Bite", "", "Idle", 0.1f, 1.f}};
    auto* skid = CreateGameObject("Skids")->AddComponent<SkidMarks>();

    std::vector<RenderItem> items;
    std::vector<ParticleSystem*> effects;
    std::vector<Camera*> cameras;
    // Room is reserved up front and the same vectors are reused each frame: 20 crates fit in 64,
    // and one effect and one camera in 8.
    items.reserve(64);
    effects.reserve(8);
    cameras.reserve(8);
    std::vector<AudioEvent> drained;
    drained.reserve(256);
    int lastSkid = -1;
    auto frame = [&](int i) {
        engine.RunFrames(1);
        RenderSystem::Get().CollectRenderables(items);
        RenderSystem::Get().CollectParticleSystems(effects);
        RenderSystem::Get().CollectCameras(cameras);
        // Each point lies 0.2 further along Z and passes on the index returned before it, so the
        // marks join into one long strip.
        lastSkid = skid->AddSkidMark({0.f, 0.f, 0.2f * static_cast<float>(i)}, {0, 1, 0}, 0.3f, 1.f, lastSkid);
        src->PlayOneShot(AudioClips::Find("Hit"), 0.5f);
        // Frames 2000 to 2299 set the trigger 15 times, so state changes fall inside the counted
        // stretch.
        if (i % 20 == 0) anim->SetTrigger("Bite");
        items.front().renderer->gameObject().GetComponent<MeshRenderer>()->material().DisableKeyword("_EMISSION");
        items.front().renderer->gameObject().GetComponent<MeshRenderer>()->material().EnableKeyword("_EMISSION");
        Audio::Events().Drain(drained);
        // Clearing keeps the capacity, so the next drain can fill the vector without growing it.
        drained.clear();
    };
    for (int i = 0; i < 2000; ++i) frame(i);  // warm-up: the skid ring fills, pools settle
    ASSERT_GT(ps->particleCount(), 50);

    // Counting runs from here to Stop(), which comes before the expectations so that the test
    // framework's own allocations stay out of the count.
    cytest::CountingNew counting;
    // The index carries on from the warm-up, because starting again at 0 would throw the skid
    // strip back to its beginning.
    for (int i = 2000; i < 2300; ++i) frame(i);
    counting.Stop();
    EXPECT_EQ(counting.count(), 0);
    EXPECT_EQ(items.size(), 20u);
    EXPECT_EQ(effects.size(), 1u);
    EXPECT_GT(skid->quadCount(), 500);
}

// Does the costly copying and pool building first, then counts allocations while the copy is
// dented and the particles are emitted.
TEST(RenderNoAlloc, PreparedMeshCopiesAndParticlePoolsAreTakenWithoutAllocating) {
    Engine engine;
    auto* body = CreateGameObject("Body")->AddComponent<MeshFilter>();
    body->SetMesh("Cube");
    body->PrepareMutableMesh();
    // Preparing only sets a copy aside; the filter has no copy of its own until MutableMesh() is
    // called.
    EXPECT_FALSE(body->hasOwnCopy());
    EXPECT_EQ(body->sharedMesh(), body->mesh.get()) << "the shared mesh is drawn until the first dent";
    // Built switched off, as content is, so that nothing plays on waking.
    GameObject* fx = CreateGameObject("Sparks");
    fx->SetActive(false);
    auto* sparks = fx->AddComponent<ParticleSystem>();
    sparks->main.maxParticles = 40;
    sparks->main.playOnAwake = false;
    sparks->emission.bursts = {ParticleBurst{0.f, 10, 20, 1, 0.1f, 1.f}};
    auto* embers = CreateGameObject("Embers", &fx->transform())->AddComponent<ParticleSystem>();
    embers->main.maxParticles = 30;
    embers->main.playOnAwake = false;
    fx->SetActive(true);
    // The pool of the child effect is prepared too, since the embers also emit while allocations
    // are counted.
    sparks->PreparePool(true);
    EXPECT_FALSE(sparks->isPlaying());
    EXPECT_EQ(sparks->particleCount(), 0);

    cytest::CountingNew counting;
    Mesh& own = body->MutableMesh();
    own.vertices[0].x -= 0.1f;
    body->VerticesChanged(true);
    sparks->Play(true);
    // Emit() adds its particles at once. No frame runs here, so the burst at time 0 never fires
    // and each effect ends with exactly 5.
    sparks->Emit(5);
    embers->Emit(5);
    counting.Stop();
    EXPECT_EQ(counting.count(), 0);
    EXPECT_EQ(body->sharedMesh(), &own);
    EXPECT_EQ(own.name, body->mesh.get()->name + " Instance");
    EXPECT_EQ(own.indices, body->mesh.get()->indices);
    EXPECT_EQ(sparks->particleCount(), 5);
    EXPECT_EQ(embers->particleCount(), 5);

    // A copy prepared from one mesh is not handed out once another is set.
    auto* door = CreateGameObject("Door")->AddComponent<MeshFilter>();
    door->SetMesh("Cube");
    door->PrepareMutableMesh();
    // The field is assigned directly, without SetMesh(), so MutableMesh() itself has to notice
    // that the prepared cube no longer matches. The second half goes through SetMesh() instead.
    door->mesh = MeshRef("Cube(size=1x2x3)");
    EXPECT_EQ(door->MutableMesh().vertices, door->mesh.get()->vertices);
    door->SetMesh("Cube");
    door->PrepareMutableMesh();
    ASSERT_TRUE(door->SetMesh("Cube(size=2x2x2)"));
    EXPECT_EQ(door->MutableMesh().vertices, door->mesh.get()->vertices);
}

}  // namespace
}  // namespace cy
