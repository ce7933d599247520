# Watch mode of the main program.
# main_watch_portable: the job list, the monitor's rules and the dispatch pieces; they build natively too.
add_library(main_watch_portable STATIC
    ${CMAKE_CURRENT_LIST_DIR}/watch_job.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch_jobs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch_notices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watch_dispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/set_check.cpp
)
target_include_directories(main_watch_portable PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(main_watch_portable PUBLIC quendra_portable)

quendra_test(main_watch_portable_tests
    ${CMAKE_CURRENT_LIST_DIR}/tests/watch_notices_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/watch_dispatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/set_check_test.cpp
)
target_link_libraries(main_watch_portable_tests PRIVATE main_watch_portable)

if(WIN32)
    # main_watch: the monitor thread, the list view, the runner threads, the file move and the mode switch.
    add_library(main_watch STATIC
        ${CMAKE_CURRENT_LIST_DIR}/ui_call.cpp
        ${CMAKE_CURRENT_LIST_DIR}/system_watch.cpp
        ${CMAKE_CURRENT_LIST_DIR}/folder_monitor.cpp
        ${CMAKE_CURRENT_LIST_DIR}/file_move.cpp
        ${CMAKE_CURRENT_LIST_DIR}/after_processing.cpp
        ${CMAKE_CURRENT_LIST_DIR}/watch_mode.cpp
        ${CMAKE_CURRENT_LIST_DIR}/watch_runner.cpp
    )
    target_link_libraries(main_watch PUBLIC main_watch_portable quendra_foundation comctl32)

    # The file move in-process: progress reports fed through the seam, and real moves to a second drive.
    quendra_test(file_move_tests
        ${CMAKE_CURRENT_LIST_DIR}/tests/file_move_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/progress_window.rc
    )
    target_link_libraries(file_move_tests PRIVATE main_watch quendra_test_support)
    add_test(NAME file_move_second_drive
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/with-second-drive $<TARGET_FILE:file_move_tests>
                     --gtest_brief=1 --gtest_filter=SecondDrive.*)
    set_tests_properties(file_move_second_drive PROPERTIES RESOURCE_LOCK second_drive
                         SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    # The plain run leaves the second-drive case to that entry rather than skip it silently.
    set_tests_properties(file_move_tests PROPERTIES ENVIRONMENT "GTEST_FILTER=-SecondDrive.*")
    # A volume that fills up during the move, mounted by the script as root.
    add_test(NAME file_move_small_drive
             COMMAND ${CMAKE_SOURCE_DIR}/runner/tests/with-small-drive $<TARGET_FILE:file_move_tests>
                     --gtest_brief=1 --gtest_filter=SmallDrive.*)
    set_tests_properties(file_move_small_drive PROPERTIES RESOURCE_LOCK small_volumes SKIP_RETURN_CODE 77)
endif()

if(WIN32)
    # Watch mode through the real program (its test build, whose journal tells the command lines and
    # process ids) and QuendraRun.exe; the job list is read from the program's list view.
    quendra_test(watch_mode_tests
        ${CMAKE_CURRENT_LIST_DIR}/tests/watch_mode_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/watch_harness.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/main_harness.cpp
    )
    target_link_libraries(watch_mode_tests PRIVATE quendra_test_support)
    target_include_directories(watch_mode_tests PRIVATE ${CMAKE_SOURCE_DIR})
    set_tests_properties(watch_mode_tests PROPERTIES RESOURCE_LOCK display ENVIRONMENT "GTEST_FILTER=-WatchSecondDrive.*")
    # The move to another volume again, with a second drive linked by the script.
    add_test(NAME watch_mode_second_drive
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/with-second-drive $<TARGET_FILE:watch_mode_tests>
                     --gtest_brief=1 --gtest_filter=WatchSecondDrive.*)
    set_tests_properties(watch_mode_second_drive PROPERTIES RESOURCE_LOCK "display;second_drive"
                         SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    add_dependencies(watch_mode_tests Quendra QuendraProbe QuendraRun QuendraJoint)
endif()
