#pragma once

// Registers with the type registry what a skin file can name and fill: the colour, the bitmap
// font, textures, regions, nine-patches and sprites, the drawables, the skin's own records and
// every widget style record with all its fields, each under its full name ("zid.graphics.Color",
// "zid.scene.ui.Label$LabelStyle"). Runs once; every later call returns at once. A skin calls it
// when it is made, so code that only looks styles up need not.

namespace zid
{

void registerSkinTypes();

} // namespace zid
