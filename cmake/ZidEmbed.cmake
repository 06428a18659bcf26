# zid_embed_resources(<target> NAME <table>
#                     [FILES <name>=<path> ...]
#                     [DIRECTORY <dir> [PREFIX <prefix>]]
#                     [DEPENDS <target> ...])
#
# Stores files inside a program: at build time every file is written as bytes into a generated
# source of <target>, whose static initialiser registers <name> -> bytes with
# zid::EmbeddedResources. <target> must link the module that holds utils/EmbeddedResources.cpp
# (zid_natives).
#
# FILES: each <path> may be relative to the current source directory or a generator expression
# ($<TARGET_FILE:...>). DIRECTORY: every file below <dir>, each named by its path relative to
# <dir> with "/" separators (under <prefix>/ when PREFIX is given); adding or removing a file there
# re-runs CMake. Names must be resolved relative names ("fonts/score.fnt"): the generator rejects
# a leading or trailing "/", empty, "." and ".." segments and a name given twice.
# DEPENDS names targets that produce the files, so that they are built first. The generated source
# is rewritten whenever a file, the list or the generator changes.
#
# The generator is the host program zid_embed_tool (tools/embed), built first and without the
# engine's sanitizer options; it turns megabytes into a source in well under a second.
include_guard(GLOBAL)

if(NOT TARGET zid_embed_tool)
  add_executable(zid_embed_tool "${CMAKE_CURRENT_LIST_DIR}/../tools/embed/EmbedResources.cpp")
  set_target_properties(zid_embed_tool PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  target_compile_options(zid_embed_tool PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(ZID_WERROR)
    target_compile_options(zid_embed_tool PRIVATE -Werror)
  endif()
endif()

function(zid_embed_resources target)
  cmake_parse_arguments(E "" "NAME;DIRECTORY;PREFIX" "FILES;DEPENDS" ${ARGN})
  if(NOT E_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "zid_embed_resources: NAME must be an identifier, got '${E_NAME}'")
  endif()
  if(NOT E_FILES AND NOT E_DIRECTORY)
    message(FATAL_ERROR "zid_embed_resources: no FILES and no DIRECTORY for ${E_NAME}")
  endif()

  set(lines "")
  set(paths "")
  foreach(entry IN LISTS E_FILES)
    string(FIND "${entry}" "=" eq)
    if(eq LESS 1)
      message(FATAL_ERROR "zid_embed_resources: '${entry}' is not <name>=<path>")
    endif()
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${entry}" ${start} -1 path)
    if(NOT path MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${path}")
      get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(APPEND lines "${name}\t${path}")
    list(APPEND paths "${path}")
  endforeach()

  if(E_DIRECTORY)
    get_filename_component(dir "${E_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT IS_DIRECTORY "${dir}")
      message(FATAL_ERROR "zid_embed_resources: ${dir} is not a directory")
    endif()
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${dir}" CONFIGURE_DEPENDS "${dir}/*")
    list(SORT found)
    foreach(relative IN LISTS found)
      if(E_PREFIX)
        set(name "${E_PREFIX}/${relative}")
      else()
        set(name "${relative}")
      endif()
      list(APPEND lines "${name}\t${dir}/${relative}")
      list(APPEND paths "${dir}/${relative}")
    endforeach()
  endif()

  # The manifest is one line per file; a tab or line break inside a name or path would break it.
  set(content "")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "\t" tabs "${line}")
    list(LENGTH tabs tabCount)
    if(NOT tabCount EQUAL 1 OR line MATCHES "[\r\n]")
      message(FATAL_ERROR "zid_embed_resources: a name or path of ${E_NAME} holds a tab or a line break")
    endif()
    string(APPEND content "${line}\n")
  endforeach()

  set(outDir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(manifest "${outDir}/${E_NAME}-$<CONFIG>.manifest")
  set(output "${outDir}/${E_NAME}.cpp")
  file(GENERATE OUTPUT "${manifest}" CONTENT "${content}")

  add_custom_command(
    OUTPUT "${output}"
    COMMAND zid_embed_tool "${manifest}" "${output}" "${E_NAME}"
    DEPENDS "${manifest}" ${paths} zid_embed_tool ${E_DEPENDS}
    COMMENT "Embedding resources ${E_NAME} into ${target}"
    VERBATIM)
  # Literals of a megabyte and more are what makes the generated source compile fast.
  # They need none of the tests' precompiled header either.
  set_source_files_properties("${output}" PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings"
    SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE "${output}")
  if(E_DEPENDS)
    add_dependencies(${target} ${E_DEPENDS})
  endif()
endfunction()

# zid_embed_natives(<target>)
#
# Stores the engine's native library (the zid_native target) inside <target> under its platform
# file name, as the game program carries it: every program that starts GLFW loads it from there.
function(zid_embed_natives target)
  zid_embed_resources(${target} NAME ${target}Natives
    FILES "$<TARGET_FILE_NAME:zid_native>=$<TARGET_FILE:zid_native>" DEPENDS zid_native)
endfunction()
