#pragma once

namespace frame {

// The key code of an SDL key (SDL_Keycode value): letters give 'A'..'Z', digits '0'..'9',
// the keys above their Windows values; 0 for keys without one.
int keyCodeFromSdl(int sdlKeycode);

} // namespace frame
