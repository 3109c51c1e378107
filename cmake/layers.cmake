# Each part of the program is reached through an include folder of its own that holds that part
# alone: build/…/layers/core holds a link "core" to core/, so "core/http.hpp" is found there and
# nowhere else. A target names its own part's folder and links the parts below it, whose folders
# come with them (as fmt's target does); an include of a part its target does not link, one that
# runs up a floor, fails to compile.
#   orvik_layer(TARGET SCOPE PART): TARGET sees PART ("core", "tools/panel-dev", "desktop.hpp")
function(orvik_layer target scope part)
  string(REPLACE "/" "-" name "${part}")
  string(REGEX REPLACE "\\.hpp$" "" name "${name}")
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${part} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${part} ${root}/${part} SYMBOLIC)
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
