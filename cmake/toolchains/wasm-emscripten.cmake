# WebAssembly with Debian's emscripten. Its single-precision arithmetic is IEEE with no
# fused multiply-add, so the calculator built here gives the device's results bit for
# bit (every build still passes -ffp-contract=off).
#
# With this machine's node, emcc finds Debian's JavaScript modules (acorn, for its
# optimizer) only through NODE_PATH. The preset sets it for configuring; every compile
# and link runs with it too, so that `cmake --build build/wasm` works in any shell.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(_roi_node_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
foreach(_lang C CXX)
  set(CMAKE_${_lang}_COMPILER_LAUNCHER ${_roi_node_env})
  set(CMAKE_${_lang}_LINKER_LAUNCHER ${_roi_node_env})
endforeach()

# Programs run under node: one file with the module embedded (the default .js beside a
# .wasm does not load under this node), the real stdin, stdout and files, memory that
# grows for large inputs, and a stdout that blocks (wasm-node-stdout.js). A target for a
# page sets the property ROI_WEB_PAGE and links for the browser instead.
set(ROI_WASM_NODE_LINK_OPTIONS -sSINGLE_FILE=1 -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
    -sEXIT_RUNTIME=1 --pre-js ${CMAKE_CURRENT_LIST_DIR}/wasm-node-stdout.js)
