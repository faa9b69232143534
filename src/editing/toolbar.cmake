target_sources(vorni_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/toolbar.cpp ${CMAKE_CURRENT_LIST_DIR}/toolbar.h)

# The nineteen toolbar pictures, drawn as SVG and compiled into the program; QIcon
# renders them through Qt's SVG icon engine, loaded at run time.
set(VORNI_ICON_DIR ${PROJECT_SOURCE_DIR}/resources/icons)
set(VORNI_ICONS new open save undo copy cut paste del find letter font separate list color image
                sound link form table)
list(TRANSFORM VORNI_ICONS PREPEND ${VORNI_ICON_DIR}/)
list(TRANSFORM VORNI_ICONS APPEND .svg)
qt_add_resources(vorni_ui vorni_icons PREFIX /icons BASE ${VORNI_ICON_DIR} FILES ${VORNI_ICONS})
# The same pictures with light ink, for a dark palette (scripts/dark-icons.py makes them).
set(VORNI_DARK_ICONS ${VORNI_ICONS})
list(TRANSFORM VORNI_DARK_ICONS REPLACE "^${VORNI_ICON_DIR}/" "${VORNI_ICON_DIR}/dark/")
qt_add_resources(vorni_ui vorni_dark_icons PREFIX /icons/dark BASE ${VORNI_ICON_DIR}/dark FILES ${VORNI_DARK_ICONS})
