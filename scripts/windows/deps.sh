# Helpers for the Windows dependencies (sourced by scripts/build-windows and
# scripts/windows/build-recipe). Each dependency has a recipe, scripts/windows/recipes/RECIPE.sh,
# that sets
#   name            what the build's messages and versions.txt call it
#   source_package  Debian's source package, unpacked into .cache/windows-src/PACKAGE
#   suite           (optional) the suite to take it from, when not the machine's own
#   binary_package  instead of source_package: Debian's binary package that ships the source,
#   source_dir        in that folder
#   licence         (optional) the licence file in the source, copied to share/licenses/RECIPE.txt
# and a function build() that builds from $src in the scratch folder $work and installs into
# the prefix $out; it has $version, $JOBS, $MINGW and the cross CMake arguments $cmake_cross.
# The text of the recipes, of this file, of build-recipe and of the toolchain file (comment
# lines aside) is part of the cache key: changing one rebuilds the dependencies.

WINDOWS_RECIPES=(sdl2 isal inih imgui googletest nlohmann-json zlib)
recipes_dir=scripts/windows/recipes
windows_src=.cache/windows-src

# recipe_get RECIPE VARIABLE: a variable the recipe sets (empty when it sets none).
recipe_get() {
  (
    name="" source_package="" suite="" binary_package="" source_dir="" licence=""
    . "$recipes_dir/$1.sh"
    printf '%s' "${!2}"
  )
}

recipe_src() {  # recipe_src RECIPE: its source folder
  local dir
  dir=$(recipe_get "$1" source_dir)
  if [ -n "$dir" ]; then echo "$dir"; else echo "$windows_src/$(recipe_get "$1" source_package)"; fi
}

recipe_fetch() {  # recipe_fetch RECIPE: unpacks its source package once
  local package suite
  package=$(recipe_get "$1" source_package)
  [ -n "$package" ] || return 0
  suite=$(recipe_get "$1" suite)
  [ -f "$windows_src/$package/debian/changelog" ] \
    || scripts/fetch-source ${suite:+--suite "$suite"} "$package" "$windows_src/$package"
}

recipe_version() {  # recipe_version RECIPE: the Debian version it is built from
  local package
  package=$(recipe_get "$1" binary_package)
  if [ -n "$package" ]; then
    dpkg-query -W -f='${Version}' "$package"
  else
    dpkg-parsechangelog -l "$(recipe_src "$1")/debian/changelog" -S Version
  fi
}

# deps_key LINE...: the cache folder's name, from the given lines (versions) and the text of
# everything that says how the dependencies are built (comment lines aside).
deps_key() {
  {
    printf '%s\n' "$@"
    local r
    for r in "${WINDOWS_RECIPES[@]}"; do echo "$recipes_dir/$r.sh"; done \
      | xargs sed '/^[[:space:]]*#/d' scripts/windows/deps.sh scripts/windows/build-recipe \
          cmake/mingw-w64-x86_64.cmake
  } | sha256sum | cut -c1-16
}
