#pragma once

struct SDL_Window;

namespace korvel {

// Gives the window, when it is an X11 one, a background of that colour, which the X server
// paints whenever the window is mapped or uncovered before the application drew into it; other
// video drivers leave the window as it is.
void setX11WindowBackground(SDL_Window* window, float r, float g, float b);

}  // namespace korvel
