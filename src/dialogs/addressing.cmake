target_sources(vorni_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/addressform.cpp ${CMAKE_CURRENT_LIST_DIR}/addressform.h
  ${CMAKE_CURRENT_LIST_DIR}/jumpform.cpp ${CMAKE_CURRENT_LIST_DIR}/jumpform.h
  ${CMAKE_CURRENT_LIST_DIR}/imageform.cpp ${CMAKE_CURRENT_LIST_DIR}/imageform.h
  ${CMAKE_CURRENT_LIST_DIR}/imagecommand.cpp)
