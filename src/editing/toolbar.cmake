target_sources(vorni_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/toolbar.cpp ${CMAKE_CURRENT_LIST_DIR}/toolbar.h)

# The toolbar pictures, drawn as SVG and compiled into the program; QIcon
# renders them through Qt's SVG icon engine, loaded at run time.
set(VORNI_ICON_DIR ${PROJECT_SOURCE_DIR}/resources/icons)
set(VORNI_ICONS new open save undo copy cut paste del find letter font separate list color image
                sound link form table browser)
list(TRANSFORM VORNI_ICONS PREPEND ${VORNI_ICON_DIR}/)
list(TRANSFORM VORNI_ICONS APPEND .svg)
qt_add_resources(vorni_ui vorni_icons PREFIX /icons BASE ${VORNI_ICON_DIR} FILES ${VORNI_ICONS})
