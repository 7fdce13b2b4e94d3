# Turns the live page's files into one C++ source of byte arrays, so the
# program serves them without reading anything at run time.
#   cmake -DDIR=page-folder -DOUT=file.cpp -P embed.cmake
set(text "// Made from src/live/page by embed.cmake at build time.\n#include \"live/live_assets.h\"\n")
macro(embed name file type)
  file(READ "${DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # 32 bytes to a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND text "static const unsigned char ${name}_bytes[] = {\n${bytes}\n};\n")
  string(APPEND text "const LiveAsset ${name} = {\"${type}\", ${name}_bytes, ${size}};\n")
endmacro()
embed(live_page_html index.html "text/html; charset=utf-8")
embed(live_page_script app.js "text/javascript; charset=utf-8")
embed(live_page_style style.css "text/css; charset=utf-8")
embed(live_page_icon favicon.svg "image/svg+xml")
file(WRITE "${OUT}" "${text}")
