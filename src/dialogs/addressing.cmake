target_sources(vorni_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/imagecommand.cpp)
