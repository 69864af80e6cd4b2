# Fails when a source file includes a header of a layer above its own (or a folder beside it that
# it may not use). Run: cmake -DSOURCE_DIR=<repo>/src [-DEDITOR_DIR=<repo>/editor] -P tests/check_layers.cmake
#
# Layers, bottom to top (docs/developing.md, "Layers"):
#   0 base/                       log, UTF, clock, histories, job queue, crash handler, X child
#                                 window, word helpers, the novel seam
#   1 registry/, resources/       the Services registry and the novel state; files, pools, Config.xml
#   2 scene/ motion/ text/ audio/ ui/ persistence/   subsystems, each above the ones listed before it
#   3 script/                     the script engine and its dispatch table
#   4 engine/, host/              the wiring: frame loop, window, input, novel session, C interface
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: pass -DSOURCE_DIR=<repo>/src")
endif()

# Every folder with the folders its files may include (its own is always allowed).
set(may_base "")
set(may_registry base)
set(may_resources base registry)
set(may_scene base registry resources)
set(may_motion base registry resources scene)
set(may_text base registry resources scene motion)
set(may_audio base registry resources scene motion)
set(may_ui base registry resources motion scene text audio)
set(may_persistence base registry resources motion scene text audio ui)
set(may_script base registry resources motion scene text audio ui persistence)
set(may_engine base registry resources motion scene text audio ui persistence script)
set(may_host base registry resources motion scene text audio ui persistence script engine)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.hpp ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h
     ${SOURCE_DIR}/*.c)
set(faults "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED may_${folder})
    list(APPEND faults "${source}: folder '${folder}' has no place in the layers (add it to tests/check_layers.cmake)")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(NOT header MATCHES "/")
      # A header beside the file, or the public interface: only the host uses engine.h.
      if(header STREQUAL "engine.h" AND NOT folder STREQUAL "host")
        list(APPEND faults "${source}: includes engine.h, which only host/ implements")
      endif()
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" target "${header}")
    if(target STREQUAL folder)
      continue()
    endif()
    list(FIND may_${folder} ${target} allowed)
    if(allowed EQUAL -1)
      list(APPEND faults "${source}: includes \"${header}\": ${folder}/ may not use ${target}/")
    endif()
  endforeach()
endforeach()

# The editor (editor/) is a host like any other: the engine only through engine.h (in its view
# process), and of the project's code only the lint library's own interface.
if(EDITOR_DIR)
  file(GLOB editor_sources RELATIVE ${EDITOR_DIR} ${EDITOR_DIR}/*.hpp ${EDITOR_DIR}/*.cpp)
  foreach(source IN LISTS editor_sources)
    file(STRINGS ${EDITOR_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(header STREQUAL "lint/LintRun.hpp" OR header STREQUAL "engine.h" OR header STREQUAL "corvel_version.h")
        continue()
      endif()
      if(header MATCHES "/" OR NOT EXISTS ${EDITOR_DIR}/${header})
        list(APPEND faults "editor/${source}: includes \"${header}\": the editor may use engine.h and lint/LintRun.hpp only")
      endif()
    endforeach()
  endforeach()
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes that go the wrong way:\n  ${text}")
endif()
