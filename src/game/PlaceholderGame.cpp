/*
 * Paints each frame one flat colour: glClear fills with the colour set just before it.
 */
#include "game/PlaceholderGame.hpp"

#include "Zid.hpp"
#include "graphics/GL20.hpp"

namespace skyloftball
{

void PlaceholderGame::render()
{
    zid::GL20& gl = *zid::Zid::gl;
    gl.glClearColor(CLEAR_COLOR[0], CLEAR_COLOR[1], CLEAR_COLOR[2], CLEAR_COLOR[3]);
    gl.glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
}

} // namespace skyloftball
