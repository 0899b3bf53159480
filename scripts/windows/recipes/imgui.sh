# Dear ImGui as Debian builds it: stb's font rasteriser and rectangle packer live in a
# library of their own (here from the copies that come with ImGui's source), and the SDL
# and OpenGL 3 backends are sources the project compiles itself.
name="Dear ImGui"
source_package=imgui
licence=LICENSE.txt

build() {
  mkdir -p "$out/include/imgui/backends" "$out/include/stb" "$out/share/imgui/backends"
  cp "$src/imstb_truetype.h" "$out/include/stb/stb_truetype.h"
  cp "$src/imstb_rectpack.h" "$out/include/stb/stb_rect_pack.h"
  printf '#define STB_TRUETYPE_IMPLEMENTATION\n#define STB_RECT_PACK_IMPLEMENTATION\n#include <stb_rect_pack.h>\n#include <stb_truetype.h>\n' \
    >"$work/stb.c"
  "$MINGW-gcc-posix" -O2 -I"$out/include/stb" -c "$work/stb.c" -o "$work/stb.o"
  "$MINGW-ar" rcs "$out/lib/libstb.a" "$work/stb.o"
  local f objs=()
  for f in imgui imgui_draw imgui_tables imgui_widgets imgui_demo; do
    "$MINGW-g++-posix" -O2 -w -I"$src" -I"$out/include" \
      -DIMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION '-DIMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>' \
      -DIMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION '-DIMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>' \
      -c "$src/$f.cpp" -o "$work/$f.o" &
    objs+=("$work/$f.o")
  done
  wait
  "$MINGW-ar" rcs "$out/lib/libimgui.a" "${objs[@]}"
  cp "$src"/*.h "$out/include/imgui/"
  cp "$src"/backends/*.h "$out/include/imgui/backends/"
  cp "$src"/backends/*.cpp "$out/share/imgui/backends/"
  cat >"$out/lib/pkgconfig/stb.pc" <<PC
prefix=$out
Name: stb
Description: stb single-file libraries (from Dear ImGui's source)
Version: imgui-$version
Libs: -L\${prefix}/lib -lstb
Cflags: -I\${prefix}/include/stb
PC
  cat >"$out/lib/pkgconfig/imgui.pc" <<PC
prefix=$out
Name: imgui
Description: Dear ImGui
Version: ${version%%+*}
Requires: stb
Libs: -L\${prefix}/lib -limgui
Cflags: -I\${prefix}/include/imgui
PC
  # stb's licence is the last comment of its header.
  sed -n '/^This software is available under 2 licenses/,/^\*\//p' "$src/imstb_truetype.h" \
    | sed '$d' >"$out/share/licenses/stb.txt"
  [ -s "$out/share/licenses/stb.txt" ] || { echo "stb's licence text not found" >&2; return 1; }
}
