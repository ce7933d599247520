# The main program's frame: start and end, tray icon, About box, computer stop, and the help file.
if(WIN32)
    add_subdirectory(help)
endif()
