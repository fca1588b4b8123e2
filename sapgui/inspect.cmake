# Session lookup and information, screen comparison and object state dump.
add_library(sapgui_inspect STATIC Inspect.h Session.cpp ScreenCompare.cpp ObjectDump.cpp)
target_include_directories(sapgui_inspect PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(sapgui_inspect PUBLIC sapgui autocom gui user32)

# The window popup commands with the id export, and the "Comparator" and
# "DumpState" pages.
add_library(velquin_inspect STATIC
  ../app/ObjectPopup.h ../app/ObjectPopup.cpp ../app/ComparatorPages.h ../app/ComparatorPages.cpp)
target_include_directories(velquin_inspect PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velquin_inspect PUBLIC sapgui_inspect velquin_analyzer gui comdlg32 user32)

if(COMMAND velquin_test)
  velquin_test(inspect_text_test SOURCES inspect_tests/inspect_text_test.cpp
               LIBS velquin_inspect sapgui_inspect TIMEOUT 120)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/inspect_tests/inspect_standin_test.cpp")
  velquin_test(inspect_standin_test SOURCES inspect_tests/inspect_standin_test.cpp
               LIBS velquin_inspect sapgui_inspect velquin_analyzer sapgui sapgui_standin sapgui_standin_client
               LOCKS rot TIMEOUT 300)
  endif()
endif()
