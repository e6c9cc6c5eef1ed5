# The Windows side of persistence, under Wine: data folders, the settings store, crash-safe
# replacement, the stores end to end through
# CPlayerStores, and a kill test against a real writer process.
add_library(persist_win_support STATIC win_support.cpp)
target_link_libraries(persist_win_support PUBLIC persist)

add_unit_test(test_persist_platform
  SOURCES test_data_folder_win.cpp test_settings_store_win.cpp test_atomic_file_win.cpp
  LIBS persist_win_support)

add_unit_test(test_player_stores
  SOURCES test_player_stores_win.cpp
  LIBS persist_win_support)

# The crash test starts store_writer.exe beside itself and kills it again and again.
add_executable(store_writer store_writer.cpp)
target_link_libraries(store_writer PRIVATE persist)
target_link_options(store_writer PRIVATE -mconsole)
add_unit_test(test_store_crash
  SOURCES test_store_crash_win.cpp
  LIBS persist_win_support)
add_dependencies(test_store_crash store_writer)
