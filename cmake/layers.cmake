# The layers of src/, lowest first: the one table of which folder may use which. A file includes
# only headers of its own layer and of the layers below; a module target links only modules of
# its own layer and below. Each entry lists, comma-separated, the folders under src/ that share a
# layer; the longest folder that prefixes a path names its layer, so engine/ui sits above the rest
# of the engine. A new arrow changes this table, with the reason in README.md's layout section.
# server/ is a program of its own, built from its own include root: of src/ it uses only the
# vision backend (platform/vision), for recognition.
set(KORVEL_LAYERS
    "engine"
    "engine/ui"
    "effects"
    "platform"
    "content,shell,interaction"
    "widgets,ui,scripting"
    "game,ocr"
    "ar"
    "shell/app_name"
    "stats"
    "screens"
    "app,tools")

# korvel_layer_of(PATH OUT) sets OUT to the index in KORVEL_LAYERS of PATH (relative to src/,
# e.g. "engine/core/world.h" or "platform/gl"), or to -1 when no folder of the table holds it.
function(korvel_layer_of path out)
    set(found -1)
    set(found_length 0)
    set(index 0)
    foreach(layer IN LISTS KORVEL_LAYERS)
        string(REPLACE "," ";" folders "${layer}")
        foreach(folder IN LISTS folders)
            string(LENGTH "${folder}" length)
            if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER found_length)
                set(found ${index})
                set(found_length ${length})
            endif()
        endforeach()
        math(EXPR index "${index} + 1")
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# korvel_layer_name(INDEX OUT) sets OUT to the folders of layer INDEX, as the table writes them.
function(korvel_layer_name index out)
    list(GET KORVEL_LAYERS ${index} name)
    set(${out} "${name}" PARENT_SCOPE)
endfunction()
