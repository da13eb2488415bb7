# Fails when a source of the form layer includes anything but the C++ standard library,
# another header of the form or a header of the engine outside its platform layer; the
# engine headers it includes are held to the same rule, so no toolkit or OS header
# reaches the form through them.
# cmake -DFORM_DIR=... -DCORE_DIR=... -DSTAMP=... -P check_includes.cmake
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

file(GLOB pending ${FORM_DIR}/*.h ${FORM_DIR}/*.cpp)
set(checked "")
set(faults "")
while(pending)
  list(POP_FRONT pending file)
  if(file IN_LIST checked)
    continue()
  endif()
  list(APPEND checked ${file})
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "include[ \t]*<([^>]+)>")
      if(NOT CMAKE_MATCH_1 IN_LIST standard_headers)
        list(APPEND faults "${file}: <${CMAKE_MATCH_1}> is not a C++ standard header")
      endif()
    elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      set(found "")
      foreach(base ${dir} ${FORM_DIR} ${CORE_DIR})
        if(NOT found AND EXISTS ${base}/${name})
          get_filename_component(found ${base}/${name} ABSOLUTE)
        endif()
      endforeach()
      if(name MATCHES "^platform/" OR NOT found)
        list(APPEND faults "${file}: \"${name}\" is neither a form header nor an engine header")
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
  message(FATAL_ERROR "The form layer may include only the standard library, the form and "
                      "the engine (no toolkit, OS or platform header):\n  ${text}")
endif()
file(TOUCH ${STAMP})
