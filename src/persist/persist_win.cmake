# The Windows side of persistence: data folders, the settings store, crash-safe file replacement, the
# archive file procedures, the save-set cache with its writer thread, the high-score and registry
# stores, and CPlayerStores, which offers them to the player. Included by this folder's
# CMakeLists.txt on Windows.
add_library(persist STATIC
  data_folder_rules.cpp
  archive_files.cpp
  save_cache.cpp
  data_folder_win.cpp
  registry_storage_win.cpp
  atomic_file_win.cpp
  archive_files_win.cpp
  store_files_win.cpp
  save_set_files_win.cpp
  high_score_store_win.cpp
  registry_store_win.cpp
  player_stores_win.cpp
)
# script_core: CGameIdentity (header only).
target_link_libraries(persist PUBLIC persist_core content script_core PRIVATE advapi32 shell32)
