#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// One timed line of a scripted session: "SECONDS COMMAND ARGS".
struct ScriptCommand {
    enum class Kind {
        Recognise,  // TARGET_ID [NAME]
        Found,
        Lost,
        Pose,        // X Y Z RX RY RZ: camera position (world units) and Euler angles (degrees)
        Press,       // NODE_NAME
        Tap,         // X Y
        TapNode,     // NODE_NAME
        Drag,        // X1 Y1 X2 Y2 SECONDS
        Pinch,       // X Y FROM_DISTANCE TO_DISTANCE SECONDS
        Type,        // NODE_NAME TEXT
        Slide,       // NODE_NAME VALUE
        Resize,      // WIDTH HEIGHT
        Turn,        // portrait|landscape
        Network,     // on|off
        Focus,       // lost|gained
        Pause,       // on|off
        Formats,     // NAME...: the camera pixel formats the camera supports from now on
        Fullscreen,  // NODE_NAME: the 3D widget whose model opens in the fullscreen 3D view
        Back,
        Quit,
    };

    double time = 0.0;
    Kind kind = Kind::Quit;
    int line = 0;
    std::string name;  // node name, target id, or the on/off style word
    std::string text;  // target name for recognise, typed text for type
    std::vector<double> numbers;
};

struct ScriptParseResult {
    std::vector<ScriptCommand> commands;  // in time order, lines of equal time in file order
    std::string error;                    // "line N: ..." for the first bad line
    bool ok() const { return error.empty(); }
};

// Reads a whole script; any bad line refuses the whole script. Blank lines and lines starting
// with '#' are ignored.
ScriptParseResult parseArScript(std::string_view text);

}  // namespace korvel
