# Fails when a layer includes what it must not. Every file of SOURCE_DIRS, and every header it
# reaches through quoted includes (found in its own directory or in SEARCH_DIRS), may
# include only the C++ standard library, the headers of ALLOWED and the program's own
# headers; with NO_PLATFORM, not the platform layer's either. With OS_IN_PLATFORM_ONLY a file outside
# a platform/ directory may not test _WIN32. The form is held to the first rules (no
# toolkit, OS or platform header reaches it), the engine to the last (OS code lives in
# platform/ only).
# Lists are separated by "|":
# cmake -DSOURCE_DIRS=a|b -DSEARCH_DIRS=x|y [-DALLOWED=h] [-DNO_PLATFORM=ON] [-DOS_IN_PLATFORM_ONLY=ON]
#       -DLAYER=name -DSTAMP=file -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
  cwctype deque exception execution filesystem format forward_list fstream functional future
  initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
  memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
  regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version)

foreach(list SOURCE_DIRS SEARCH_DIRS ALLOWED)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(pending "")
foreach(dir IN LISTS SOURCE_DIRS)
  file(GLOB files ${dir}/*.h ${dir}/*.cpp)
  list(APPEND pending ${files})
endforeach()
set(checked "")
set(faults "")
while(pending)
  list(POP_FRONT pending file)
  if(file IN_LIST checked)
    continue()
  endif()
  list(APPEND checked ${file})
  get_filename_component(dir ${file} DIRECTORY)
  if(OS_IN_PLATFORM_ONLY AND NOT file MATCHES "/platform/")
    file(STRINGS ${file} win32 REGEX "_WIN32")
    if(win32)
      list(APPEND faults "${file}: tests _WIN32 outside platform/")
    endif()
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "include[ \t]*<([^>]+)>")
      if(NOT CMAKE_MATCH_1 IN_LIST standard_headers AND NOT CMAKE_MATCH_1 IN_LIST ALLOWED)
        list(APPEND faults "${file}: <${CMAKE_MATCH_1}> is not a C++ standard header")
      endif()
    elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      set(found "")
      foreach(base ${dir} ${SEARCH_DIRS})
        if(NOT found AND EXISTS ${base}/${name})
          get_filename_component(found ${base}/${name} ABSOLUTE)
        endif()
      endforeach()
      if(NOT found)
        list(APPEND faults "${file}: \"${name}\" is none of the program's headers")
      elseif(NO_PLATFORM AND name MATCHES "^platform/")
        list(APPEND faults "${file}: \"${name}\" is a platform header")
      else()
        list(APPEND pending ${found})
      endif()
    else()
      list(APPEND faults "${file}: unreadable include: ${line}")
    endif()
  endforeach()
endwhile()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${LAYER} includes what it must not:\n  ${text}")
endif()
file(TOUCH ${STAMP})
