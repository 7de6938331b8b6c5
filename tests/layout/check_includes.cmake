# Fails when a source file includes a folder above its own in the layer
# table, when a child module includes anything of the host, or when a host
# file includes a header of its own folder without the folder's path.
#   cmake -DMORVA_SOURCE_DIR=<repository> -P check_includes.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT MORVA_SOURCE_DIR)
  message(FATAL_ERROR "MORVA_SOURCE_DIR is not set")
endif()

# Bottom to top. The editor's GUIs derive from the chainer GUI classes, so
# gui/ sits below editor/.
set(layers framework platform/morvalib platform/shell entry hosting loading slots chainer
           artist gui editor vst3host product children)
# Children are modules of their own: the framework and its stand-in only.
set(host_folders entry hosting loading slots chainer artist editor gui vst3host product)

# The layer an included path names, or -1 for a path outside the table
# (system headers, a file of the same folder).
function(layer_of path out)
  set(found -1)
  set(index 0)
  foreach(layer ${layers})
    string(LENGTH "${layer}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${layer}/")
      set(found ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(faults)
set(checked 0)
set(own 0)
foreach(layer ${layers})
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       ${MORVA_SOURCE_DIR}/${layer}/*.h ${MORVA_SOURCE_DIR}/${layer}/*.hpp
       ${MORVA_SOURCE_DIR}/${layer}/*.cpp ${MORVA_SOURCE_DIR}/${layer}/*.cc ${MORVA_SOURCE_DIR}/${layer}/*.in)
  foreach(file ${files})
    math(EXPR checked "${checked} + 1")
    file(RELATIVE_PATH rel ${MORVA_SOURCE_DIR} ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      get_filename_component(dir ${file} DIRECTORY)
      if(NOT layer STREQUAL "children" AND NOT included MATCHES "/" AND EXISTS ${dir}/${included})
        list(APPEND faults "${rel} includes ${included}: name it by its folder")
      endif()
      layer_of("${included}" target)
      if(target GREATER own)
        list(GET layers ${target} target_name)
        list(APPEND faults "${rel} includes ${included}: ${target_name}/ is above ${layer}/")
      endif()
      if(layer STREQUAL "children" AND target GREATER -1)
        list(GET layers ${target} target_name)
        if(target_name IN_LIST host_folders)
          list(APPEND faults "${rel} includes ${included}: a child includes nothing of the host")
        endif()
      endif()
    endforeach()
  endforeach()
  math(EXPR own "${own} + 1")
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source file found under ${MORVA_SOURCE_DIR}")
endif()
if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "${count} include(s) against the layer table:\n  ${text}")
endif()
message(STATUS "${checked} files include only folders below them")
