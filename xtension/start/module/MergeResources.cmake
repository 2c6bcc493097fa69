# The XTension's resource source: the engine's texts, then the XTension's own. A list the
# XTension defines itself (its 29560 holds its product name with the engine's prompts and
# file names) replaces the engine's list of that number.
#   cmake -DENGINE=<Engine.rez> -DOWN=<Tabulux.rez> -DOUT=<merged.rez> -P MergeResources.cmake
file(READ ${ENGINE} engine)
file(READ ${OWN} own)
string(REGEX MATCHALL "resource '[^']+' [0-9]+" ownids "${own}")
foreach(id ${ownids})
  string(FIND "${engine}" "${id}" at)
  if(at GREATER -1)
    string(SUBSTRING "${engine}" ${at} -1 rest)
    string(FIND "${rest}" "\n}" end)
    math(EXPR end "${end} + 2")
    string(SUBSTRING "${rest}" ${end} -1 after)
    string(SUBSTRING "${engine}" 0 ${at} before)
    set(engine "${before}${after}")
  endif()
endforeach()
file(WRITE ${OUT} "${engine}\n${own}")
