# What `cmake --install` adds besides the libraries and their headers (installed by
# platform/CMakeLists.txt and library/CMakeLists.txt): the CMake package, for
# find_package(Tessaly CONFIG) and the targets Tessaly::platform and Tessaly::library, and the
# pkg-config file tessaly.pc. Both find the libraries' dependencies through pkg-config, as this
# build does.
#
# The test-support library is the install component "testing", left out of a plain install so
# that installing the two libraries needs only them built:
#   cmake --install <build> --component testing
# adds libtessaly-testing.a, its headers, Tessaly::testing (find_package(Tessaly COMPONENTS
# testing)) and tessaly-testing.pc.
include(CMakePackageConfigHelpers)

set_target_properties(platform PROPERTIES EXPORT_NAME platform)
set_target_properties(library PROPERTIES EXPORT_NAME library)
set_target_properties(accessibility PROPERTIES EXPORT_NAME accessibility)
set_target_properties(testing PROPERTIES EXPORT_NAME testing)
# The installed names work inside this tree too, for projects that add it as a subdirectory.
add_library(Tessaly::platform ALIAS platform)
add_library(Tessaly::library ALIAS library)
add_library(Tessaly::accessibility ALIAS accessibility)
add_library(Tessaly::testing ALIAS testing)

install(TARGETS testing EXPORT TessalyTestingTargets
  ARCHIVE COMPONENT testing EXCLUDE_FROM_ALL
  FILE_SET HEADERS DESTINATION ${TESSALY_INSTALL_INCLUDEDIR} COMPONENT testing EXCLUDE_FROM_ALL)

# Programs compile against Cairo and Pango through the platform's headers; SDL2 and Xlib are the
# platform's own business, but a program linking the static libraries links them too. gdk-pixbuf
# is linked by neither: the platform opens it (dlopen) when it decodes its first picture.
set(CMAKE_DL_LIBS_FLAG "")
if(CMAKE_DL_LIBS)
  set(CMAKE_DL_LIBS_FLAG "-l${CMAKE_DL_LIBS}")
endif()
get_target_property(_tessaly_platform_type platform TYPE)
if(_tessaly_platform_type STREQUAL "STATIC_LIBRARY")
  set(TESSALY_STATIC ON)
  set(TESSALY_PC_REQUIRES "cairo pangocairo fontconfig sdl2 x11")
  set(TESSALY_PC_REQUIRES_PRIVATE "")
  set(TESSALY_PC_PLATFORM_LIBS "${CMAKE_DL_LIBS_FLAG}")
else()
  set(TESSALY_STATIC OFF)
  set(TESSALY_PC_REQUIRES "cairo pangocairo fontconfig")
  set(TESSALY_PC_REQUIRES_PRIVATE "sdl2 x11")
  set(TESSALY_PC_PLATFORM_LIBS "")
endif()

# ---- The CMake package
set(TESSALY_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessaly)
install(EXPORT TessalyTargets NAMESPACE Tessaly:: DESTINATION ${TESSALY_INSTALL_CMAKEDIR})
install(EXPORT TessalyTestingTargets NAMESPACE Tessaly:: DESTINATION ${TESSALY_INSTALL_CMAKEDIR}
  COMPONENT testing EXCLUDE_FROM_ALL)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TessalyConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfig.cmake
  INSTALL_DESTINATION ${TESSALY_INSTALL_CMAKEDIR})
# Before 1.0 a minor release may break programs built on the one before; the soname says the same.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(_tessaly_compatibility SameMinorVersion)
else()
  set(_tessaly_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TessalyConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY ${_tessaly_compatibility})
# tessaly_add_form_file comes with the package, for programs that build their form files in.
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TessalyConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/TessalyFormFile.cmake
  ${CMAKE_CURRENT_LIST_DIR}/TessalyEmbedFile.cmake
  DESTINATION ${TESSALY_INSTALL_CMAKEDIR})

# ---- The pkg-config file
# Its paths are relative to the file itself (pkg-config's ${pcfiledir}), so the install works
# wherever it lands, also with `cmake --install --prefix` to another folder than the one
# configured.
set(TESSALY_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR must be relative to the prefix")
endif()
file(RELATIVE_PATH TESSALY_PC_PREFIX_FROM_PCFILEDIR
  /prefix/${TESSALY_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" TESSALY_PC_PREFIX_FROM_PCFILEDIR ${TESSALY_PC_PREFIX_FROM_PCFILEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessaly.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tessaly.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tessaly.pc DESTINATION ${TESSALY_INSTALL_PKGCONFIGDIR})
# tessaly-accessibility.pc: the headers name libatk's types, so a program compiles with libatk's
# include folders, but links no libatk (the library opens it when accessibility is wanted).
get_target_property(_tessaly_atk_includes PkgConfig::ATK INTERFACE_INCLUDE_DIRECTORIES)
list(TRANSFORM _tessaly_atk_includes PREPEND "-I")
list(JOIN _tessaly_atk_includes " " TESSALY_PC_ATK_CFLAGS)
if(TESSALY_STATIC)
  set(TESSALY_PC_ACCESSIBILITY_REQUIRES "gobject-2.0 dbus-1")
  set(TESSALY_PC_ACCESSIBILITY_REQUIRES_PRIVATE "")
else()
  set(TESSALY_PC_ACCESSIBILITY_REQUIRES "gobject-2.0")
  set(TESSALY_PC_ACCESSIBILITY_REQUIRES_PRIVATE "dbus-1")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessaly-accessibility.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/tessaly-accessibility.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tessaly-accessibility.pc
  DESTINATION ${TESSALY_INSTALL_PKGCONFIGDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessaly-testing.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/tessaly-testing.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tessaly-testing.pc
  DESTINATION ${TESSALY_INSTALL_PKGCONFIGDIR} COMPONENT testing EXCLUDE_FROM_ALL)
