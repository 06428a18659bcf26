# The game's pictures, sounds and music, made at build time by the host program zid_game_assets
# (tools/gameassets), built without the engine's sanitizer options.
#
# ZID_GAME_ASSET_DIR: the folder the generator writes; ZID_GAME_ASSET_FILES: one "<name>=<path>"
# entry per file, for zid_embed_resources; the target skyloftball_assets makes them. The file
# names are those of tools/gameassets/AssetFigures.hpp, read from it here so that the two never
# disagree.
include_guard(GLOBAL)

pkg_check_modules(ZID_GAME_ASSET_LIBS REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)

set(zid_game_assets_source "${CMAKE_CURRENT_LIST_DIR}")
add_executable(zid_game_assets
  "${zid_game_assets_source}/GenerateGameAssets.cpp"
  "${zid_game_assets_source}/Pictures.cpp"
  "${zid_game_assets_source}/Sounds.cpp")
set_target_properties(zid_game_assets PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_link_libraries(zid_game_assets PRIVATE PkgConfig::ZID_GAME_ASSET_LIBS)
# stb_image_write is a C-style header; its own warnings are not ours.
target_compile_options(zid_game_assets PRIVATE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
if(ZID_WERROR)
  target_compile_options(zid_game_assets PRIVATE -Werror)
endif()

set(ZID_GAME_ASSET_DIR "${PROJECT_BINARY_DIR}/src/game-assets" CACHE INTERNAL "Folder of the generated game assets")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${zid_game_assets_source}/AssetFigures.hpp")
file(READ "${zid_game_assets_source}/AssetFigures.hpp" zid_figures)
string(REGEX MATCHALL "\"[^\"]+\\.(png|bmp|ogg|wav)\"" zid_quoted "${zid_figures}")
list(REMOVE_DUPLICATES zid_quoted)
set(zid_outputs "")
set(zid_entries "")
foreach(quoted IN LISTS zid_quoted)
  string(REPLACE "\"" "" name "${quoted}")
  list(APPEND zid_outputs "${ZID_GAME_ASSET_DIR}/${name}")
  list(APPEND zid_entries "${name}=${ZID_GAME_ASSET_DIR}/${name}")
endforeach()
set(ZID_GAME_ASSET_FILES "${zid_entries}" CACHE INTERNAL "Embedding entries of the generated game assets")

add_custom_command(
  OUTPUT ${zid_outputs}
  COMMAND zid_game_assets --out "${ZID_GAME_ASSET_DIR}"
  DEPENDS zid_game_assets
  COMMENT "Drawing and synthesising the game's assets"
  VERBATIM)
add_custom_target(skyloftball_assets DEPENDS ${zid_outputs})
