/*
 * Hangs three things on the camera node, a textured quad, the handler for start errors and the
 * uploader, and then places the send button on the separate canvas, wired to that uploader.
 */
#include "screens/camera_picture_nodes.h"

#include <memory>

#include "ar/ar_initialization_error_handler.h"
#include "ar/capture_and_send_screen.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "screens/ui_nodes.h"

namespace korvel {

void buildCameraPictureNodes(Node& cameraNode, Node& canvas) {
    Node& plane = cameraNode.createChild("BackgroundPlane");
    plane.addComponent<MeshFilter>(Mesh::createQuad());
    plane.addComponent<MeshRenderer>(std::make_shared<Material>("Unlit/Texture"));

    cameraNode.addComponent<ArInitializationErrorHandler>();
    auto& capture = cameraNode.addComponent<CaptureAndSendScreen>();
    capture.screenShotURL = "http://127.0.0.1/index.php?WSCV/send_content/dev/web/add_marker";
    capture.UDID_User = "korvel";
    capture.INTERFACE = "web";
    // Bottom right: the menu holds the bottom left and the re-frame control the middle.
    Button& send =
        button(canvas, "sendCaptureButton", "Envoyer l'image", {1, 0}, {-30, 110}, {300, 120});
    // The button sits on the canvas and the component on the camera node, so the captured
    // reference holds only while the camera node keeps its component.
    send.onClick.add(capture, [&capture] { capture.sendCapture(); });
}

}  // namespace korvel
