# cmake -DIN=a.svg -DOUT=b.svg -DWIDTH=w -DHEIGHT=h -P shrink_svg.cmake
# Copies an SVG with its outer width and height replaced, so it rasterises at that size
# (the viewBox keeps the drawing whole).
file(READ "${IN}" text)
string(REGEX REPLACE "^(<svg[^>]*) width=\"[0-9.]+\" height=\"[0-9.]+\"" "\\1 width=\"${WIDTH}\" height=\"${HEIGHT}\"" text "${text}")
file(WRITE "${OUT}" "${text}")
