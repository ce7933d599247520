# Watch mode of the main program.
# main_watch_portable: the job list, the monitor's rules and the dispatch pieces; they build natively too.
add_library(main_watch_portable STATIC
    ${CMAKE_CURRENT_LIST_DIR}/watch_job.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch_jobs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch_notices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch_dispatch.cpp
)
target_include_directories(main_watch_portable PUBLIC ${CMAKE_SOURCE_DIR})

quendra_test(main_watch_portable_tests
    ${CMAKE_CURRENT_LIST_DIR}/tests/watch_notices_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/watch_dispatch_test.cpp
)
target_link_libraries(main_watch_portable_tests PRIVATE main_watch_portable)
