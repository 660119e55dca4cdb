# The program's layers: every folder is one static library, dz_NAME, that links only the
# layers named below it. The include check reads the same table, so a source file that
# includes a header of a layer its folder does not link fails the build.

set_property(GLOBAL PROPERTY DIZORUZ_LAYERS "")

# dizoruz_layer(NAME [LOWER...]): the library of folder NAME, linked to the layers LOWER.
function(dizoruz_layer name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cc$")
  add_library(dz_${name} STATIC ${sources})
  target_include_directories(dz_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set(allowed ${name})
  foreach(lower ${ARGN})
    target_link_libraries(dz_${name} PUBLIC dz_${lower})
    get_property(lower_allowed GLOBAL PROPERTY DIZORUZ_ALLOWED_${lower})
    list(APPEND allowed ${lower_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY DIZORUZ_ALLOWED_${name} "${allowed}")
  set_property(GLOBAL APPEND PROPERTY DIZORUZ_LAYERS ${name})
endfunction()

# Writes the table of the layers (NAME=the folders it may include) and checks every source
# of every layer against it as part of the default build.
function(dizoruz_layer_check)
  get_property(layers GLOBAL PROPERTY DIZORUZ_LAYERS)
  set(table "")
  set(checked "")
  foreach(layer ${layers})
    get_property(allowed GLOBAL PROPERTY DIZORUZ_ALLOWED_${layer})
    string(REPLACE ";" "," allowed_text "${allowed}")
    string(APPEND table "${layer}=${allowed_text}\n")
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/*.h
         ${CMAKE_SOURCE_DIR}/${layer}/*.cc)
    list(APPEND checked ${sources})
  endforeach()
  set(table_file ${CMAKE_BINARY_DIR}/layers.txt)
  file(WRITE ${table_file} "${table}")
  set(DIZORUZ_LAYER_TABLE ${table_file} CACHE INTERNAL "the layer table of the include check")
  set(stamp ${CMAKE_BINARY_DIR}/layers.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER_TABLE=${table_file} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${checked} ${table_file} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking the includes against the layer order"
    VERBATIM)
  add_custom_target(layer_check ALL DEPENDS ${stamp})
endfunction()
