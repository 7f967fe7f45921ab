# Writes the explorer page: the template with the module's JavaScript (the WebAssembly
# embedded in it) inlined, so that the page is one file that works opened from disk.
#   cmake -DTEMPLATE=... -DMODULE=... -DOUTPUT=... -P inline.cmake
file(READ ${TEMPLATE} page)
file(READ ${MODULE} module)
string(REPLACE "</script" "<\\/script" module "${module}")
string(REPLACE "/*@EXPLORER_MODULE@*/" "${module}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
