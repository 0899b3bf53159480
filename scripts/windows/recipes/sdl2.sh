# SDL 2: window, OpenGL context, input, audio. Static, and used as a plain library, as on
# Linux: the programs keep their own main() (no SDL_main, no WinMain wrapper) and choose
# their subsystem themselves.
name="SDL2"
source_package=libsdl2
licence=LICENSE.txt

build() {
  cmake -S "$src" -B "$work" "${cmake_cross[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  cmake --build "$work" -j "$JOBS"
  cmake --install "$work"
  sed -i -e '/^Libs:/{s/-lmingw32//g; s/-mwindows//g; s/-lSDL2main//g; s/-lSDL2 *-lSDL2/-lSDL2/}' \
    -e '/^Cflags:/s/-Dmain=SDL_main/-DSDL_MAIN_HANDLED/' "$out/lib/pkgconfig/sdl2.pc"
}
