# Checks of the built pictures: every picture in assets/images/pictures.tsv is in the resource folder
# with its listed size and format, the icon pictures agree with the shipped icon data, and the prize
# wheel shows its sectors in the prize table's order. Included from assets/images (and from this
# folder's CMakeLists when there is one); the guard keeps a single copy.
include_guard(GLOBAL)
pkg_check_modules(VELMORA_IMAGES_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
add_executable(velmora_images_tests ${CMAKE_CURRENT_LIST_DIR}/images_resources_test.cpp)
target_compile_definitions(velmora_images_tests PRIVATE
  VELMORA_RESOURCE_DIR="${VELMORA_RESOURCE_DIR}"
  VELMORA_PICTURE_LIST="${VELMORA_PICTURE_LIST}"
  VELMORA_ICON_TABLE="${VELMORA_ICON_TABLE}")
target_link_libraries(velmora_images_tests PRIVATE GTest::gtest_main nlohmann_json::nlohmann_json
  PkgConfig::VELMORA_IMAGES_TEST_CAIRO)
# Four checks over a few hundred files: compiling them optimised costs more than it could ever save.
target_compile_options(velmora_images_tests PRIVATE -O0 -g0)
add_dependencies(velmora_images_tests velmora_resources)
gtest_discover_tests(velmora_images_tests)
