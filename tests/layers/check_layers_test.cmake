# cmake -DCHECK=<check_layers.cmake> -DWORK=<build folder> -P check_layers_test.cmake
# Runs the layering check on small source trees planted under WORK, one per case, and fails on
# any case whose verdict or reported faults differ from the expected ones.
set(failures "")

# layer_case(NAME FILES "path=text"... [FAILS "fault"...]): with no FAILS the check must pass.
function(layer_case name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;FAILS")
    set(root "${WORK}/${name}")
    file(REMOVE_RECURSE "${root}")
    foreach(entry IN LISTS arg_FILES)
        string(FIND "${entry}" "=" cut)
        string(SUBSTRING "${entry}" 0 ${cut} path)
        math(EXPR start "${cut} + 1")
        string(SUBSTRING "${entry}" ${start} -1 text)
        string(REPLACE "|" "\n" text "${text}")
        file(WRITE "${root}/${path}" "${text}\n")
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DKORVEL_SRC=${root}" -P "${CHECK}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " report "${out}${err}")
    set(problems "")
    if(arg_FAILS AND result EQUAL 0)
        list(APPEND problems "passed, expected to fail")
    elseif(NOT arg_FAILS AND NOT result EQUAL 0)
        list(APPEND problems "failed, expected to pass")
    endif()
    foreach(fault IN LISTS arg_FAILS)
        string(FIND "${report}" "${fault}" at)
        if(at EQUAL -1)
            list(APPEND problems "does not report '${fault}'")
        endif()
    endforeach()
    list(LENGTH arg_FAILS expected_count)
    if(expected_count GREATER 0 AND NOT report MATCHES "layering: ${expected_count} include")
        list(APPEND problems "does not count ${expected_count} fault(s)")
    endif()
    if(problems)
        list(JOIN problems "; " text)
        set(failures "${failures}\n  ${name}: ${text}\n    output: ${report}" PARENT_SCOPE)
    endif()
endfunction()

layer_case(upward_include_from_the_engine
    FILES "engine/core/planted.h=#pragma once|#include \"screens/screen.h\""
          "screens/screen.h=#pragma once"
    FAILS "src/engine/core/planted.h (layer engine) includes screens/screen.h from the higher layer screens")
layer_case(engine_model_reaching_into_engine_ui
    FILES "engine/render/planted.cpp=#include \"engine/ui/canvas.h\""
          "engine/ui/canvas.h=#pragma once"
    FAILS "src/engine/render/planted.cpp (layer engine) includes engine/ui/canvas.h from the higher layer engine/ui")
layer_case(angle_brackets_and_spaced_directives
    FILES "content/a.cpp=#include <ar/placement.h>"
          "ar/b.cpp=  #  include \"stats/recorder.h\""
          "ar/placement.h=" "stats/recorder.h="
    FAILS "src/ar/b.cpp (layer ar) includes stats/recorder.h from the higher layer stats"
          "src/content/a.cpp (layer content,shell,interaction) includes ar/placement.h from the higher layer ar")
layer_case(every_fault_of_a_file_is_listed
    FILES "platform/gl/planted.cpp=#include \"app/a.h\"|#include \"engine/core/world.h\"|#include \"widgets/w.h\""
          "app/a.h=" "widgets/w.h=" "engine/core/world.h="
    FAILS "src/platform/gl/planted.cpp (layer platform) includes app/a.h from the higher layer app,tools"
          "src/platform/gl/planted.cpp (layer platform) includes widgets/w.h from the higher layer widgets,ui,scripting")
layer_case(folders_without_a_layer
    FILES "gadgets/g.h=" "ar/a.cpp=#include \"gadgets/g.h\""
    FAILS "src/gadgets/g.h: its folder has no layer"
          "src/ar/a.cpp includes gadgets/g.h, whose folder has no layer")
layer_case(downward_and_same_layer_includes_pass
    FILES "screens/s.cpp=#include \"screens/s.h\"|#include \"stats/r.h\"|#include \"engine/ui/label.h\""
          "screens/s.h=" "stats/r.h=#include \"ar/c.h\"" "ar/c.h=#include \"widgets/w.h\"|#include \"ocr/o.h\""
          "widgets/w.h=#include \"ui/m.h\"" "ui/m.h=#include \"scripting/x.h\"" "scripting/x.h="
          "ocr/o.h=#include \"game/g.h\"" "game/g.h=#include \"shell/o.h\"" "shell/o.h=#include \"interaction/m.h\"" "interaction/m.h=#include \"content/c.h\""
          "content/c.h=#include \"platform/p.h\"" "platform/p.h=#include \"engine/ui/label.h\""
          "engine/ui/label.h=#include \"engine/scene/node.h\"" "engine/scene/node.h="
          "app/main.cpp=#include \"tools/t.h\"" "tools/t.h=#include \"app/a.h\"" "app/a.h=")
layer_case(comments_and_outside_headers_are_not_includes
    FILES "engine/core/w.cpp=// #include \"app/a.h\"|#include <vector>|#include \"nlohmann/json.hpp\"|#include <SDL2/SDL.h>"
          "app/a.h=")

if(failures)
    message(FATAL_ERROR "layering check:${failures}")
endif()
