// The host commands, one row each and nowhere else: the code a command text starts with (upper
// case), the processor's handler, whether the command only answers (then it is skipped while there
// is nowhere to put the answer), where its fields start and the shortest text it accepts (see
// cmdfields::FieldLayout), and the answer it gives when its answer cannot be made (null: none).
// The processor expands the rows into its table; LayoutOf reads the layouts from them. No code is
// a prefix of another, and the order is the search order before the first command.
//
// Adding a command: a row here, its handler in the family's commands_*.cpp, and at most an
// operation on its role (command_roles.h).
#pragma once

// ROW(code, handler, answersOnly, fieldsAt, minLength, failureAnswer)
#define PLAYER_COMMANDS(ROW)                                                                \
  /* Display and full screen (commands_display.cpp). */                                     \
  ROW(L"SPCR", SetRatioPreference, false, 0, 0, nullptr)                                    \
  ROW(L"GPCR", GetRatioPreference, true, 0, 0, nullptr)                                     \
  ROW(L"OSFC", SetFavorPreference, false, 0, 0, nullptr)                                    \
  ROW(L"OFSR", GetFavorPreference, true, 0, 0, nullptr)                                     \
  ROW(L"RLCR", ReapplyResolution, false, 0, 0, nullptr)                                     \
  ROW(L"SF", SetFull, false, 0, 0, nullptr)                                                 \
  ROW(L"LF", LeaveFull, false, 0, 0, nullptr)                                               \
  ROW(L"GF", GetFull, true, 0, 0, nullptr)                                                  \
  ROW(L"SCR", ScreenSize, true, 0, 0, nullptr)                                              \
  ROW(L"GWS", GetWindowSize, true, 0, 0, nullptr)                                           \
  ROW(L"HNR", HaveNativeResolution, false, 0, 0, nullptr)                                   \
  ROW(L"RBR", ReportResize, false, 0, 0, nullptr)                                           \
  ROW(L"SCFS", SetScalePreference, false, 0, 0, nullptr)                                    \
  ROW(L"GCFS", GetScalePreference, true, 0, 0, nullptr)                                     \
  /* Window and input (commands_window.cpp). */                                             \
  ROW(L"Q", Quit, false, 0, 0, nullptr)                                                     \
  ROW(L"MIN", Minimize, false, 0, 0, nullptr)                                               \
  ROW(L"FP", MoviePosition, false, 2, 0, nullptr)                                           \
  ROW(L"SINPUT", SetInput, false, 0, 0, nullptr)                                            \
  ROW(L"SARKEYS", SetAutoRepeatKeys, false, 0, 0, nullptr)                                  \
  ROW(L"SMP", SetMousePos, false, 3, 0, nullptr)                                            \
  ROW(L"GMP", GetMousePos, true, 3, 0, nullptr)                                             \
  /* The start script's functions and statements (commands_script.cpp). */                  \
  ROW(L"CALL", CallFunction, false, 0, 0, nullptr)                                          \
  ROW(L"EF", EnumFunctions, true, 2, 0, L"NULL")                                            \
  ROW(L"EXEC", ExecuteScript, false, 0, 0, nullptr)                                         \
  /* Key-value store (commands_stores.cpp): SK and LK skip the character after the code. */ \
  ROW(L"SK", SetKey, false, 3, 3, nullptr)                                                  \
  ROW(L"LK", LoadKey, true, 3, 3, L"unknown")                                               \
  ROW(L"SUK", SetUserKey, false, 3, 3, nullptr)                                             \
  ROW(L"LUK", LoadUserKey, true, 3, 3, L"unknown")                                          \
  /* Saved games and high scores (commands_stores.cpp). */                                  \
  ROW(L"ES", EnumSaves, true, 3, 4, L"<empty/>")                                            \
  ROW(L"GS", GetSave, true, 2, 5, L"error")                                                 \
  ROW(L"SS", SetSave, false, 2, 8, nullptr)                                                 \
  ROW(L"RS", RemoveSave, false, 2, 5, nullptr)                                              \
  ROW(L"GHS", GetHighScores, true, 4, 5, L"<empty/>")                                       \
  ROW(L"SHS", SetHighScore, false, 3, 7, nullptr)                                           \
  ROW(L"IHS", InsertHighScore, true, 3, 9, nullptr)                                         \
  ROW(L"SHIP", SetHighScoreInPlace, false, 4, 7, nullptr)                                   \
  /* Files, folders, links, wallpaper (commands_files.cpp). */                              \
  ROW(L"SEF", SaveExternalFile, false, 3, 4, nullptr)                                       \
  ROW(L"GBD", GetBaseDirectory, true, 0, 0, nullptr)                                        \
  ROW(L"CVURL", ConvertUrl, true, 6, 0, nullptr)                                            \
  ROW(L"SW", SetWallpaper, false, 0, 0, nullptr)                                            \
  /* Extension objects (commands_extensions.cpp). */                                        \
  ROW(L"PLUGIN_CREATE", PluginCreate, true, 13, 0, L"NULL")                                 \
  ROW(L"PLUGIN_METHOD", PluginMethod, true, 13, 0, L"NULL")                                 \
  ROW(L"PLUGIN_PROPGET", PluginPropGet, true, 14, 0, L"NULL")                               \
  /* Volume (commands_volume.cpp). */                                                       \
  ROW(L"VCSC", VolumeSetCallback, false, 0, 0, nullptr)                                     \
  ROW(L"VCGV", VolumeGet, true, 0, 0, nullptr)                                              \
  ROW(L"VCSV", VolumeSet, false, 0, 0, nullptr)                                             \
  ROW(L"VCGM", VolumeGetMute, true, 0, 0, nullptr)                                          \
  ROW(L"VCSM", VolumeSetMute, false, 0, 0, nullptr)
