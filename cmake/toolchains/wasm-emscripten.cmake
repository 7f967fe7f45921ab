# WebAssembly with Debian's emscripten. Its single-precision arithmetic is IEEE with no
# fused multiply-add, so the calculator built here gives the device's results bit for
# bit (every build still passes -ffp-contract=off).
#
# With this machine's node, emcc finds Debian's JavaScript modules (acorn, for its
# optimizer) only through NODE_PATH; the preset sets it.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Programs run under node: one file with the module embedded (the default .js beside a
# .wasm does not load under this node), the real stdin, stdout and files, memory that
# grows for large inputs, and a stdout that blocks (wasm-node-stdout.js). A target for a
# page sets the property ROI_WEB_PAGE and links for the browser instead.
set(ROI_WASM_NODE_LINK_OPTIONS -sSINGLE_FILE=1 -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
    -sEXIT_RUNTIME=1 --pre-js ${CMAKE_CURRENT_LIST_DIR}/wasm-node-stdout.js)
