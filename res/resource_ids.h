// Resource identifiers of the player executable.
#pragma once

#define IDR_MAINFRAME 128  // icon group, accelerator table, caption text
#define IDS_ERROR_CAPTION 130
#define IDS_CANNOT_INIT 131         // the start script cannot be read
#define IDS_INTERNAL_ERROR 132      // the plug-in cannot be loaded or its window created
#define IDS_RUNNING_OTHER_USER 135  // another Windows user runs the game
#define IDS_PROVIDER 136            // maker name used in data folder paths
#define IDS_CRASH_REPORTED 160      // the game crashed; %1 the module, %2 the report's folder
#define IDS_CRASH_UNREPORTED 161    // the game crashed and no report could be written; %1 the module

#define ID_ACCEL_ALT_ENTER 32772
#define ID_ACCEL_CTRL_ENTER 32774
#define ID_ACCEL_SCALE_TOGGLE 32776  // full screen: scale the game or switch the mode
