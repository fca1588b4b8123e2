# Session lookup and information, screen comparison and object state dump, and their pages.
velquin_test(inspect_text_test SOURCES inspect_tests/inspect_text_test.cpp LIBS velquin_app sapgui TIMEOUT 120)
string(REPLACE "/" "\\\\" INSPECT_FIXTURES "Z:${CMAKE_CURRENT_SOURCE_DIR}/inspect_tests/fixtures")
target_compile_definitions(inspect_text_test PRIVATE "INSPECT_FIXTURES=L\"${INSPECT_FIXTURES}\"")
velquin_test(inspect_standin_test SOURCES inspect_tests/inspect_standin_test.cpp
             LIBS velquin_app sapgui sapgui_standin sapgui_standin_client LOCKS rot TIMEOUT 600)
string(REPLACE "/" "\\\\" ANALYZER_FIXTURES "Z:${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
target_compile_definitions(inspect_standin_test PRIVATE "ANALYZER_FIXTURES=L\"${ANALYZER_FIXTURES}\"")
