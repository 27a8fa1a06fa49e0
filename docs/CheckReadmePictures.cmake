# cmake -DREADME=README.md -DCOMMITTED=docs/kivo-cat.png -DRENDERER=<kivo> -DCAPTURE=<folder>
#       -DFRAME=f_0045.png -DBUILT=build/PRESET/docs/kivo-cat.png -P CheckReadmePictures.cmake
# Fails unless the README shows the committed picture and links nothing under a build folder
# (which the repository's page does not have), and unless the committed picture is, byte for
# byte, frame FRAME of what RENDERER --capture draws now.
file(READ "${README}" readme)
file(RELATIVE_PATH shown "${CMAKE_CURRENT_LIST_DIR}/.." "${COMMITTED}")
string(FIND "${readme}" "](${shown})" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show ${shown}")
endif()
# Link targets only: brackets would confuse CMake's list splitting.
string(REGEX MATCHALL "\\]\\(build/[^)]*\\)" build_links "${readme}")
if(build_links)
  message(FATAL_ERROR "README.md links files under a build folder: ${build_links}")
endif()

file(REMOVE_RECURSE "${CAPTURE}")
execute_process(COMMAND "${RENDERER}" --capture "${CAPTURE}" RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RENDERER} --capture ended with ${status}:\n${errors}")
endif()
file(SHA256 "${CAPTURE}/${FRAME}" drawn)
file(SHA256 "${COMMITTED}" committed)
if(NOT drawn STREQUAL committed)
  message(FATAL_ERROR "${shown} is not the cat the build draws now: copy ${BUILT} (frame "
                      "${FRAME} of --capture) over it")
endif()
file(REMOVE_RECURSE "${CAPTURE}")
