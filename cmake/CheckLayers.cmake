# The include check of the layers, run as a script:
#   cmake -DLAYER_TABLE=layers.txt -DSOURCE_DIR=TREE -P CheckLayers.cmake
# fails when a source file of a layer folder includes a header of a folder its layer may not
# include (the table has a line NAME=FOLDER,FOLDER,... for each layer).
# With -DSELF_TEST_DIR=DIR as well, it first plants a two-layer tree with one upward include
# in DIR and fails unless the check refuses exactly that include.

cmake_minimum_required(VERSION 3.20)

# Sets `out` to one line per include against the table, for the tree `source_dir`.
function(find_upward_includes table_file source_dir out)
  file(STRINGS ${table_file} rows)
  set(problems "")
  foreach(row ${rows})
    if(NOT row MATCHES "^([^=]+)=(.*)$")
      continue()
    endif()
    set(layer ${CMAKE_MATCH_1})
    string(REPLACE "," ";" allowed "${CMAKE_MATCH_2}")
    file(GLOB sources ${source_dir}/${layer}/*.h ${source_dir}/${layer}/*.cc)
    foreach(source ${sources})
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(include ${includes})
        string(REGEX MATCH "\"([^\"]+)\"" ignored "${include}")
        set(header ${CMAKE_MATCH_1})
        string(FIND "${header}" "/" slash)
        if(slash EQUAL -1)
          list(APPEND problems "${source}: \"${header}\" names no folder")
          continue()
        endif()
        string(SUBSTRING "${header}" 0 ${slash} folder)
        if(NOT folder IN_LIST allowed)
          string(REPLACE ";" " " allowed_text "${allowed}")
          list(APPEND problems
               "${source}: includes \"${header}\" (${layer}/ may include only ${allowed_text})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

if(DEFINED SELF_TEST_DIR)
  file(REMOVE_RECURSE ${SELF_TEST_DIR})
  file(WRITE ${SELF_TEST_DIR}/layers.txt "low=low\nhigh=high,low\n")
  file(WRITE ${SELF_TEST_DIR}/low/a.h "#include \"low/b.h\"\n#include \"high/c.h\"\n")
  file(WRITE ${SELF_TEST_DIR}/low/b.h "#include <string>\n")
  file(WRITE ${SELF_TEST_DIR}/high/c.h "#include \"low/a.h\"\n")
  find_upward_includes(${SELF_TEST_DIR}/layers.txt ${SELF_TEST_DIR} planted)
  list(LENGTH planted count)
  if(NOT count EQUAL 1 OR NOT planted MATCHES "low/a.h: includes \"high/c.h\"")
    message(FATAL_ERROR "the layer check did not refuse exactly the planted include: ${planted}")
  endif()
endif()

find_upward_includes(${LAYER_TABLE} ${SOURCE_DIR} problems)
if(problems)
  string(REPLACE ";" "\n" text "${problems}")
  message(FATAL_ERROR "includes against the layer order:\n${text}")
endif()
