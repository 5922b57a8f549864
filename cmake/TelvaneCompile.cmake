# Compiler settings shared by every target. Warnings are errors in our presets and CI
# (TELVANE_WERROR); a packager's build or a newer compiler only reports them.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    -Wnon-virtual-dtor)
if(TELVANE_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12 at -O3 reports overlapping copies inside std::string's own assignment from a string
# view or a short literal (GCC bug 105329); the warning fires on correct code only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

# Two component interfaces name a method GetClassInfo with different parameters; an agent
# implements both, which clang reports as one hiding the other.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wno-overloaded-virtual)
endif()

if(TELVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # GCC's uninitialised-use analysis misreads ASan's instrumentation of optimised code (inside
  # std::function and std::regex, say); the build without sanitizers keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=address,undefined)
  add_library(telvane_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
  link_libraries(telvane_sanitizer_defaults)
endif()

if(TELVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure with CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Symbols stay inside their binary unless marked for export: each plug-in keeps its own
# copy of the shared libraries' state (object counts, caches), as separate modules must.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# A plug-in is named like its deliverable ("TelvaneModem.so") and exports only its entry
# points.
function(telvane_plugin_exports target)
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()
