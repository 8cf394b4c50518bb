# The Windows implementations of the platform interfaces, in plain C++ over the Win32 API, and
# the system libraries they call. Used by this folder's CMakeLists.txt on Windows and by the
# cross-built tests in tests/windows/.
set(PALLIX_PLATFORM_WINDOWS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TextWindows.h ${CMAKE_CURRENT_LIST_DIR}/TextWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WinVersionWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortAccessWindows.h ${CMAKE_CURRENT_LIST_DIR}/PortAccessWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistryWindows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellWindows.cpp
)
set(PALLIX_PLATFORM_WINDOWS_LIBRARIES advapi32 shell32 ole32 user32)
