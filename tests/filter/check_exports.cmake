# Checks the filter's dynamic symbol table: exactly its 23 entry points and
# data objects are defined (besides the linker's own markers), the identity
# record is 360 bytes, and the five host services are left undefined for the
# host process to provide.
#
#   cmake -DNM=<nm> -DLIBRARY=<libzazid_ori.so> -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

set(expected
    SODummy VwAllocProc VwDoSpecial VwFreeProc VwGetData VwGetInfo VwGetRtns
    VwGetSectionData VwLocalDown VwLocalUp VwRfxId VwSetData VwSetSectionData
    VwSetSoRtn VwSetUser VwStreamClose VwStreamOpen VwStreamRead VwStreamReadRecord
    VwStreamSection VwStreamSeek VwStreamTell version)
set(services SYSNativeAlloc SYSNativeFree SYSNativeLock SYSNativeUnlock UTGetGlobalOption)
# Symbols the linker itself may define in a shared library.
set(linker_markers _init _fini _edata _end __bss_start)

function(symbol_names out)
    execute_process(COMMAND ${NM} -D ${ARGN} ${LIBRARY}
        OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
    endif()
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^.* ([^ @]+)(@.*)?$" "\\1" name "${line}")
        list(APPEND names ${name})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

symbol_names(defined --defined-only)
list(REMOVE_ITEM defined ${linker_markers})
list(SORT defined)
set(sorted_expected ${expected})
list(SORT sorted_expected)
if(NOT defined STREQUAL sorted_expected)
    message(FATAL_ERROR "exported: ${defined}\nexpected: ${sorted_expected}")
endif()

symbol_names(undefined --undefined-only)
foreach(service IN LISTS services)
    if(NOT service IN_LIST undefined)
        message(FATAL_ERROR "${service} is not left undefined")
    endif()
endforeach()

execute_process(COMMAND ${NM} -D -S --defined-only ${LIBRARY} OUTPUT_VARIABLE sized)
if(NOT sized MATCHES "[0-9a-f]+ 0*168 [A-Za-z] VwRfxId")
    message(FATAL_ERROR "VwRfxId is not 360 bytes:\n${sized}")
endif()
message(STATUS "exports of ${LIBRARY} as expected")
