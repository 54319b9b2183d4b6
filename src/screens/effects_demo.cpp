/*
 * Builds a scene with fog, a row of cubes and a clipping plane, then fills it with a model fetched
 * over HTTP. `buildEffectsDemo` makes the nodes and hands the driver its model holder and plane;
 * `start` launches the `loadModel` routine, which downloads the model, writes it to a cache file
 * and imports it from there. The import callback attaches the result under the holder, sizes it
 * and restarts the plane. `update` moves the plane whether or not the model has come.
 */
#include "screens/effects_demo.h"
#include "effects/effect_shaders.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "effects/clipping_plane.h"
#include "effects/deferred_fog_effect.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/math/mathf.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "platform/app_folders.h"
#include "platform/content_server.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/model_importer.h"

namespace korvel {

namespace {

constexpr const char* kSampleModel = "media/models/totem.fbx";

// Empty when there is no server or no base URL, which `loadModel` takes as a reason to stop. A
// missing final slash is added, so a base with or without one gives the same address.
std::string sampleModelUrl(const World& world) {
    const ContentServer* server = world.service<ContentServer>();
    if (!server || server->baseUrl.empty())
        return {};
    std::string base = server->baseUrl;
    if (base.back() != '/')
        base += '/';
    return base + kSampleModel;
}

void cube(Node& parent, std::string name, Vector3 at, Color colour) {
    Node& node = parent.createChild(std::move(name));
    node.transform().setLocalPosition(at);
    node.addComponent<MeshFilter>(Mesh::createCube());
    auto material = std::make_shared<Material>("Standard");
    material->setColor(colour);
    node.addComponent<MeshRenderer>(std::move(material));
}

// Scales the model to two units high, standing on the floor at its holder's origin.
void standTwoUnitsHigh(Node& root) {
    const std::vector<Renderer*> renderers = root.getComponentsInChildren<Renderer>();
    if (renderers.empty())
        return;
    Bounds bounds = renderers.front()->bounds();
    for (const Renderer* renderer : renderers)
        bounds.encapsulate(renderer->bounds());
    const float height = bounds.size().y;
    // Written as a negation so that NaN is refused too; a flat model would otherwise divide by
    // zero.
    if (!(height > 0.0f) || !std::isfinite(height))
        return;
    Transform& t = root.transform();
    // Bounds are in world units, so the factor multiplies the scale the model came with. A model 5
    // high gets 0.4; with its origin at the holder and its bottom 2.5 below, the scaled bottom
    // lies 1 below, and the shift lifts it by 1.
    const float s = 2.0f / height;
    t.setLocalScale(t.localScale() * s);
    const Vector3 holder = t.parent() ? t.parent()->position() : Vector3::zero();
    const Vector3 bottom{bounds.center.x, bounds.center.y - bounds.extents.y, bounds.center.z};
    // The box scales about the root's own position.
    const Vector3 origin = t.position();
    const Vector3 scaledBottom = origin + (bottom - origin) * s;
    t.setPosition(t.position() + (holder - scaledBottom));
}

}  // namespace

void EffectsDemo::start() {
    startRoutine(loadModel());
}

void EffectsDemo::update() {
    if (!plane)
        return;
    sweepTime_ += world().time().deltaTime();
    // Maps the sine from -1..1 to 0..1. With the defaults the plane starts at height 1, is at 2
    // after one second, back at 1 after two and at 0 after three.
    const double phase = std::sin(sweepTime_ * 2.0 * Mathf::PI / sweepSeconds) * 0.5 + 0.5;
    Vector3 at = plane->transform().localPosition();
    at.y = sweepLow + static_cast<float>(phase) * (sweepHigh - sweepLow);
    plane->transform().setLocalPosition(at);
}

Routine EffectsDemo::loadModel() {
    HttpClient* http = world().service<HttpClient>();
    ModelImporter* importer = world().service<ModelImporter>();
    const AppFolders* folders = world().service<AppFolders>();
    const std::string url = sampleModelUrl(world());
    if (!http || !importer || !folders || url.empty()) {
        log::warning("Effects demo: no content server or importer, the sample model stays away");
        co_return;
    }
    HttpRequest request = http->getBytes(url);
    co_await request;
    if (!request.error().empty() || request.responseCode() != 200) {
        log::warning("Effects demo: the sample model did not arrive (" + url + ")");
        co_return;
    }
    const std::filesystem::path file = folders->temporaryCachePath / "effects-demo" / "totem.fbx";
    std::error_code error;
    // The error code is not read: without the folder the write below fails and the routine ends.
    std::filesystem::create_directories(file.parent_path(), error);
    if (!writeFileAtomic(file, request.data()))
        co_return;
    // The import may finish after this component is gone, so the callback tests a Ref rather than
    // using `this`.
    Ref<EffectsDemo> self = *this;
    importer->loadAsync(file, {}, [self](Node* root, const std::string& why) {
        if (!root) {
            log::warning("Effects demo: the sample model was not imported: " + why);
            return;
        }
        // Nothing is left to hold the imported node, so it is destroyed here instead of staying in
        // the world.
        if (!self || !self->model) {
            root->world().destroy(*root);
            return;
        }
        // Parent first: the sizing below reads the parent's position as the floor point.
        root->transform().setParent(&self->model->transform(), false);
        standTwoUnitsHigh(*root);
        // The cut takes the model's materials when it is switched on.
        if (self->plane) {
            self->plane->setEnabled(false);
            self->plane->setEnabled(true);
        }
    });
}

void buildEffectsDemo(World& world) {
    RenderSettings& settings = world.renderSettings();
    settings.fog = false;  // the image effect fogs the picture; the materials draw it clear
    settings.fogMode = FogMode::Linear;
    settings.fogStartDistance = 3.0f;
    settings.fogEndDistance = 28.0f;
    settings.fogColor = {0.75f, 0.8f, 0.88f, 1.0f};
    settings.ambientLight = {0.35f, 0.35f, 0.4f, 1.0f};

    Node& cameraNode = world.createNode("EffectsCamera");
    cameraNode.transform().setPosition({0.0f, 2.2f, -6.0f});
    cameraNode.transform().LookAt({0.0f, 1.0f, 4.0f});
    auto& camera = cameraNode.addComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    // The cleared background has the fog's colour, so fully fogged cubes merge into it.
    camera.backgroundColor = settings.fogColor;
    camera.farClipPlane = 60.0f;
    cameraNode.addComponent<DeferredFogEffect>().deferredFog =
        effectShader(world.shaders(), kDeferredFogShader);

    Node& light = world.createNode("Directional Light");
    light.transform().setEulerAngles({45.0f, -30.0f, 0.0f});
    light.addComponent<Light>();

    Node& row = world.createNode("FogCubes");
    // The cubes stand at z 0 to 28 and the camera at z -6, so they are about 6 to 34 away; the
    // last two lie beyond the fog's end at 28.
    for (int i = 0; i < 8; ++i)
        cube(row, "cube" + std::to_string(i), {2.2f, 0.5f, static_cast<float>(i) * 4.0f},
             {0.85f, 0.3f, 0.2f, 1.0f});

    Node& demoNode = world.createNode("EffectsDemo");
    Node& model = demoNode.createChild("SampleModel");
    model.transform().setLocalPosition({-1.0f, 0.0f, 0.0f});
    Node& planeNode = demoNode.createChild("ClippingPlane");
    auto& plane = planeNode.addComponent<ClippingPlane>();
    plane.targetedNode = model;
    plane.clippingColor = {1.0f, 0.0f, 1.0f, 1.0f};
    plane.clippingWidth = 0.02f;
    plane.clippingShader = effectShader(world.shaders(), kClippingPlaneShader);
    auto& demo = demoNode.addComponent<EffectsDemo>();
    demo.model = model;
    demo.plane = plane;
}

}  // namespace korvel
