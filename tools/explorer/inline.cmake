# Writes the explorer page: the template with the page's script (its parts joined in order,
# one closure around them, as the template has it) and the module's JavaScript (the
# WebAssembly embedded in it) inlined, so that the page is one file that works opened from
# disk.
#   cmake -DTEMPLATE=... -DSCRIPTS="a.js;b.js" -DMODULE=... -DOUTPUT=... -P inline.cmake
file(READ ${TEMPLATE} page)
set(script "")
foreach(part ${SCRIPTS})
  file(READ ${part} text)
  string(APPEND script "${text}")
endforeach()
# The last part's newline is the placeholder's own line end.
string(REGEX REPLACE "\n$" "" script "${script}")
string(REPLACE "/*@PAGE_SCRIPT@*/" "${script}" page "${page}")
file(READ ${MODULE} module)
string(REPLACE "</script" "<\\/script" module "${module}")
string(REPLACE "/*@EXPLORER_MODULE@*/" "${module}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
