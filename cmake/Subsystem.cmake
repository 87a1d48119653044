# corvantis_subsystem(<target> [DEPS ...])
# A subsystem library made of every .cpp in its folder, so that new files need
# no edit here. Headers are included by their folder from the repository's
# top (`#include "database/uctlADO.h"`); a library that includes another's
# headers names that library in DEPS.
function(corvantis_subsystem target)
  cmake_parse_arguments(S "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${S_DEPS})
endfunction()
