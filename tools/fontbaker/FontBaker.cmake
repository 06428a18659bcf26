# zid_bake_font(<name> FONT <ttf> SIZE <px> PAGE <WxH> OUTPUT_DIR <dir>
#               [FACE <text>] [LINE_HEIGHT <n>] [BASE <n>] [CHARS <ranges>] [MAP <code>=<source>,...]
#               [MISSING_GLYPH])
#
# Bakes <dir>/<name>.fnt and <dir>/<name>.png at build time with the host program zid_fontbaker
# (tools/fontbaker), built without the engine's sanitizer options. The outputs are ordinary
# custom-command outputs, so targets of the same directory that list them as sources or embed
# them (zid_embed_resources) are built after them. The fonts come from Debian's fonts-dejavu-core.
include_guard(GLOBAL)

set(ZID_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH "Folder of the DejaVu TrueType fonts")

if(NOT TARGET zid_fontbaker)
  add_executable(zid_fontbaker "${CMAKE_CURRENT_LIST_DIR}/FontBaker.cpp")
  set_target_properties(zid_fontbaker PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  # stb_truetype and stb_image_write are C-style headers; their own warnings are not ours.
  target_compile_options(zid_fontbaker PRIVATE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
  if(ZID_WERROR)
    target_compile_options(zid_fontbaker PRIVATE -Werror)
  endif()
endif()

function(zid_bake_font name)
  cmake_parse_arguments(F "MISSING_GLYPH" "FONT;SIZE;PAGE;OUTPUT_DIR;FACE;LINE_HEIGHT;BASE;CHARS;MAP" "" ${ARGN})
  if(NOT F_FONT OR NOT F_SIZE OR NOT F_PAGE OR NOT F_OUTPUT_DIR)
    message(FATAL_ERROR "zid_bake_font(${name}): FONT, SIZE, PAGE and OUTPUT_DIR are required")
  endif()
  set(args --font "${F_FONT}" --size "${F_SIZE}" --name "${name}" --out "${F_OUTPUT_DIR}" --page "${F_PAGE}")
  if(F_FACE)
    list(APPEND args --face "${F_FACE}")
  endif()
  if(F_LINE_HEIGHT)
    list(APPEND args --line-height "${F_LINE_HEIGHT}")
  endif()
  if(F_BASE)
    list(APPEND args --base "${F_BASE}")
  endif()
  if(F_CHARS)
    list(APPEND args --chars "${F_CHARS}")
  endif()
  if(F_MAP)
    list(APPEND args --map "${F_MAP}")
  endif()
  if(F_MISSING_GLYPH)
    list(APPEND args --missing-glyph)
  endif()
  add_custom_command(
    OUTPUT "${F_OUTPUT_DIR}/${name}.fnt" "${F_OUTPUT_DIR}/${name}.png"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${F_OUTPUT_DIR}"
    COMMAND zid_fontbaker ${args}
    DEPENDS zid_fontbaker "${F_FONT}"
    COMMENT "Baking the bitmap font ${name}"
    VERBATIM)
endfunction()
