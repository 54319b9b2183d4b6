/*
 * Lays the title, the explanation and the continue button over a full-screen ground, with the
 * permission gate on a node of its own beside it.
 */
#include "screens/permission_screen.h"

#include "engine/core/world.h"
#include "screens/shell_nodes.h"
#include "screens/shell_texts.h"
#include "screens/ui_nodes.h"
#include "shell/check_permissions.h"
#include "shell/permissions.h"

namespace korvel {

void buildPermissionScreen(World& world) {
    Node& canvas = screenCanvas(world);
    canvas.createChild("CheckPermissions").addComponent<CheckPermissions>();
    Node& background = shellBackground(canvas, "background");

    Label& title = label(background, "title", kShellTexts.permissionsTitle, 60);
    // Title and explanation take separate bands of the height, 0.72 to 0.86 and 0.3 to 0.7, so
    // they stay apart on tall and short screens.
    rect(title.node(), {0, 0.72f}, {1, 0.86f}, {0, 0}, {-80, 0});
    Label& text = label(background, "explanation", kShellTexts.permissionsText, 40);
    rect(text.node(), {0, 0.3f}, {1, 0.7f}, {0, 0}, {-120, 0});

    Button& next = button(background, "LoadScene", kShellTexts.continueButton, {0.5f, 0}, {0, 240},
                          {520, 140});
    auto& permissions = next.node().addComponent<shell::Permissions>();
    next.onClick.add(permissions, [&permissions] { permissions.LoadScene(); });
}

}  // namespace korvel
