# The main program's frame: start and end, tray icon, About box, computer stop, and the help file.
# main_life_portable: the About texts and the after-run rules; they build natively too.
add_library(main_life_portable STATIC
    ${CMAKE_CURRENT_LIST_DIR}/about_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/computer_stop.cpp
)
target_include_directories(main_life_portable PUBLIC ${CMAKE_SOURCE_DIR})

quendra_test(main_life_portable_tests
    ${CMAKE_CURRENT_LIST_DIR}/tests/about_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/computer_stop_test.cpp
)
target_link_libraries(main_life_portable_tests PRIVATE main_life_portable)

if(WIN32)
    add_subdirectory(help)

    # main_life: the Windows half. It leaves TheComputerStopper and TheDocumentOpener to the program:
    # Quendra.exe links main_system_seams, its test build a recording pair.
    add_library(main_life STATIC
        ${CMAKE_CURRENT_LIST_DIR}/app_record.cpp
        ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tray_icon.cpp
        ${CMAKE_CURRENT_LIST_DIR}/about_dialog.cpp
        ${CMAKE_CURRENT_LIST_DIR}/progress_countdown.cpp
        ${CMAKE_CURRENT_LIST_DIR}/main_frame.cpp
    )
    target_link_libraries(main_life PUBLIC main_life_portable main_watch quendra_foundation)
    add_library(main_system_seams OBJECT ${CMAKE_CURRENT_LIST_DIR}/system_seams.cpp)
    target_link_libraries(main_system_seams PRIVATE quendra_foundation)
    # Every test program that links the dialog gets the recording pair instead.
    add_library(main_recording_seams OBJECT ${CMAKE_CURRENT_LIST_DIR}/tests/recording_seams.cpp)
    target_include_directories(main_recording_seams PRIVATE ${CMAKE_SOURCE_DIR})

    # The frame in-process: a small dialog of the test's own hosts it.
    quendra_test(main_life_tests
        ${CMAKE_CURRENT_LIST_DIR}/tests/main_frame_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/countdown_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/tray_icon_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/single_instance_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/main_life_tests.rc
    )
    target_link_libraries(main_life_tests PRIVATE main_life main_recording_seams quendra_test_support)
    # Quendra.exe's test build: the same program with the recording pair written to a log.
    add_executable(QuendraProbe WIN32 ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/main.rc
                                      ${CMAKE_CURRENT_LIST_DIR}/tests/probe_seams.cpp)
    target_link_options(QuendraProbe PRIVATE -municode -mwindows)
    target_link_libraries(QuendraProbe PRIVATE main_logic quendra_test_switches)
    set_target_properties(QuendraProbe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

    # The life cycle through the real program and its test build.
    quendra_test(main_life_program_tests
        ${CMAKE_CURRENT_LIST_DIR}/tests/life_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/main_harness.cpp
    )
    target_link_libraries(main_life_program_tests PRIVATE main_logic main_recording_seams quendra_test_support)
    add_dependencies(main_life_program_tests Quendra QuendraProbe QuendraRun QuendraJoint quendra_help)
    # Both press keys and bring windows to the front on the shared display.
    set_tests_properties(main_life_program_tests main_life_tests PROPERTIES RESOURCE_LOCK display)

    # The frame's resource files name their pictures from main/.
    target_include_directories(main_life_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
