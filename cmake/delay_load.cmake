# Delay-loaded system libraries: a program that links them loads each one at its first call, not at
# its start. Under Wine the window, drawing, shell and OLE libraries take most of a small program's
# start; the restore tool's command-line join needs none of them.
#
# quendra_delay_load(TARGET dll...) gives TARGET a delay-import library for each named dll (user32,
# gdi32, ...), made from the toolchain's own import library: the same functions, bound on first use.
# They are found under the ordinary names ahead of the toolchain's, so every -lNAME of the link takes them,
# those of the toolchain's own start-up libraries too.
find_program(QUENDRA_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
find_program(QUENDRA_NM NAMES x86_64-w64-mingw32-nm REQUIRED)

function(quendra_delay_import_library dll out)
    set(library ${CMAKE_BINARY_DIR}/delay-load/lib${dll}.a)
    if(NOT EXISTS ${library})
        set(import_library ${CMAKE_FIND_ROOT_PATH}/lib/lib${dll}.a)
        if(NOT EXISTS ${import_library})
            message(FATAL_ERROR "no import library ${import_library}")
        endif()
        execute_process(COMMAND ${QUENDRA_NM} -g ${import_library} OUTPUT_VARIABLE symbols
                        COMMAND_ERROR_IS_FATAL ANY)
        # The functions: each has its thunk (T name) beside its import pointer; data has no thunk and
        # cannot be delay-loaded, so it stays with the ordinary import library.
        string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_@]*" thunks "${symbols}")
        set(exports "")
        foreach(thunk IN LISTS thunks)
            string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${thunk}")
            if(NOT name MATCHES "^_head_|^__" AND symbols MATCHES "I __imp_${name}\n")
                string(APPEND exports "    ${name}\n")
            endif()
        endforeach()
        file(WRITE ${CMAKE_BINARY_DIR}/delay-load/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}")
        execute_process(COMMAND ${QUENDRA_DLLTOOL} --input-def ${CMAKE_BINARY_DIR}/delay-load/${dll}.def
                                --dllname ${dll}.dll --output-delaylib ${library}
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set(${out} ${library} PARENT_SCOPE)
endfunction()

function(quendra_delay_load target)
    # A folder of the target's own holds just the libraries it names.
    set(folder ${CMAKE_BINARY_DIR}/delay-load/${target})
    foreach(dll IN LISTS ARGN)
        quendra_delay_import_library(${dll} library)
        file(COPY ${library} DESTINATION ${folder})
    endforeach()
    target_link_directories(${target} BEFORE PRIVATE ${folder})
    # The loader of the delay-import libraries; asked for up front, as its callers come late on the line.
    target_link_options(${target} PRIVATE -Wl,-u,__delayLoadHelper2)
    target_link_libraries(${target} PRIVATE delayimp)
endfunction()
