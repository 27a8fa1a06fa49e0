# cmake -DREADME=README.md -DDOCS=build/PRESET/docs -P CheckReadmePictures.cmake
# Fails unless the README shows at least one picture and every picture it links under a build
# folder's docs/ is a PNG file that this build wrote into DOCS.
file(READ "${README}" readme)
# Link targets only: brackets would confuse CMake's list splitting.
string(REGEX MATCHALL "\\(build/[^/)]+/docs/[^)]+\\)" links "${readme}")
if(NOT links)
  message(FATAL_ERROR "README.md links no picture under build/<preset>/docs/")
endif()
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\(build/[^/)]+/docs/([^)]+)\\)$" "\\1" name "${link}")
  set(picture "${DOCS}/${name}")
  if(NOT EXISTS "${picture}")
    message(FATAL_ERROR "README.md shows ${name}, which the build did not write to ${DOCS}")
  endif()
  file(READ "${picture}" signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${picture} is not a PNG file")
  endif()
endforeach()
