#include "app/scene_builder.h"

#include "engine/camera.h"
#include "engine/light.h"
#include "engine/world.h"
#include "platform/ar_default_trackable_event_handler.h"

namespace korvel {

// The bare AR screen: the AR camera with its session and the image target the marker's content
// hangs from.
void buildArScene(World& world, const SceneContext&) {
    Node& target = world.createNode("ImageTarget");
    target.addComponent<DefaultTrackableEventHandler>();

    Node& cameraNode = world.createNode("ARCamera");
    cameraNode.tag = "MainCamera";
    auto& camera = cameraNode.addComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = Color::black();
    camera.nearClipPlane = 0.5f;
    camera.farClipPlane = 2000.0f;
    cameraNode.addComponent<ArSession>().imageTarget = &target;

    Node& light = world.createNode("Directional Light");
    light.transform().setEulerAngles({50, -30, 0});
    light.addComponent<Light>();
}

}  // namespace korvel
