# The Windows side of persistence: data folders, the settings store, crash-safe file replacement, the
# stores' folder and places, and CPlayerStores, which offers the stores to the player. Included by
# this folder's CMakeLists.txt on Windows.
add_library(persist STATIC
  data_folder_win.cpp
  registry_storage_win.cpp
  atomic_file_win.cpp
  store_folder_win.cpp
  player_stores_win.cpp
)
target_link_libraries(persist PUBLIC persist_core content framework script_core PRIVATE advapi32 shell32)
