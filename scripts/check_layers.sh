#!/usr/bin/env bash
# Checks that dependencies between the subsystems under src/ run one way:
#   base, framework -> content, script -> pluginhost, commands -> persist, audio, extensions, diag -> crash -> app
# A file may include headers of its own folder and of folders below it; a library may link only
# libraries of its own folder and below. Also: only app includes the resource ids (res/); the movie
# runtime (plugin/) includes only base, the plug-in interface and the handle wrappers; a tool (tools/<name>/) includes
# the subsystems and its own files. Prints each offending line and fails when there is one.
#   scripts/check_layers.sh [ROOT]   (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Lower rank = lower layer. Within a layer the order is fixed too (framework above base, script
# above content), and folders of equal rank may not include each other.
rank() {
  case "$1" in
    base) echo 0 ;;
    framework) echo 1 ;;
    content) echo 2 ;;
    script) echo 3 ;;
    pluginhost | commands) echo 4 ;;
    persist | audio | extensions | diag) echo 5 ;;
    crash) echo 6 ;;
    app) echo 7 ;;
    *) echo "" ;;
  esac
}

# The folder a library target belongs to ("" for system and third-party libraries).
folder_of_library() {
  case "$1" in
    base) echo base ;;
    framework) echo framework ;;
    content | content_core) echo content ;;
    script | script_core) echo script ;;
    pluginhost | pluginhost_core | pluginimage) echo pluginhost ;;
    commands | commands_core) echo commands ;;
    persist | persist_core) echo persist ;;
    audio | audio_core) echo audio ;;
    extensions | extensions_core) echo extensions ;;
    diag) echo diag ;;
    crash | crash_core) echo crash ;;
    app | app_core | display | display_core) echo app ;;
    *) echo "" ;;
  esac
}

allowed() {  # from to
  local from=$1 to=$2
  [ "$from" = "$to" ] && return 0
  local rf rt
  rf=$(rank "$from")
  rt=$(rank "$to")
  [ -n "$rf" ] && [ -n "$rt" ] && [ "$rt" -lt "$rf" ]
}

# Where an include lands: a subsystem ("content"), "res", "plugin", "tools/<name>", or "" for a
# header beside the including file or outside the tree. Subsystem paths resolve from src/;
# paths with "../" from the including file's folder.
target_of() {  # file include
  local file=$1 inc=$2 first resolved
  first=${inc%%/*}
  if [ "$first" != "$inc" ] && [ -n "$(rank "$first")" ]; then
    echo "$first"
    return
  fi
  case "$inc" in
    ../*) ;;
    *) echo ""; return ;;
  esac
  resolved=$(realpath -m --relative-to=. "$(dirname "$file")/$inc")
  case "$resolved" in
    src/*) resolved=${resolved#src/}; echo "${resolved%%/*}" ;;
    res/*) echo res ;;
    plugin/*) echo plugin ;;
    tools/*) resolved=${resolved#tools/}; echo "tools/${resolved%%/*}" ;;
    *) echo "" ;;
  esac
}

# The group a file belongs to, like target_of.
group_of() {
  case "$1" in
    src/*) echo "$1" | cut -d/ -f2 ;;
    plugin/*) echo plugin ;;
    tools/*) echo "tools/$(echo "$1" | cut -d/ -f2)" ;;
  esac
}

# Beyond the subsystems' own order: the resource ids belong to the application; the movie runtime
# (a plug-in of its own) sees only base, the plug-in interface and the handle wrappers (header
# only); the tools sit on top of every subsystem but on no other tool and not on the runtime.
include_allowed() {  # from to include
  local from=$1 to=$2 inc=$3
  case "$from" in
    plugin) [ "$to" = plugin ] || [ "$to" = base ] || [ "$inc" = "pluginhost/npapi.h" ] || [ "$inc" = "framework/handles.h" ] ;;
    tools/*) [ "$to" = "$from" ] || [ -n "$(rank "$to")" ] ;;
    *)
      case "$to" in
        res) [ "$from" = app ] ;;
        plugin | tools/*) false ;;
        *) allowed "$from" "$to" ;;
      esac
      ;;
  esac
}

bad=0
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  lineno=${rest%%:*}
  text=${rest#*:}
  inc=$(echo "$text" | sed -E 's/^[[:space:]]*#include[[:space:]]*"([^"]+)".*/\1/')
  from=$(group_of "$file")
  to=$(target_of "$file" "$inc")
  [ -z "$to" ] && continue  # beside the file, or a system header
  if ! include_allowed "$from" "$to" "$inc"; then
    echo "$file:$lineno: $from may not include $to: $text"
    bad=1
  fi
done < <(grep -rnE '^[[:space:]]*#include[[:space:]]*"' src plugin tools --include='*.h' --include='*.cpp' || true)

for cmake in src/*/CMakeLists.txt src/*/*.cmake; do
  [ -f "$cmake" ] || continue
  from=$(echo "$cmake" | cut -d/ -f2)
  # Every word of every target_link_libraries(...) call, joined over its lines.
  words=$(awk '/target_link_libraries\(/ {on=1} on {print} on && /\)/ {on=0}' "$cmake" |
          tr '()' '  ' | tr -s ' \t' '\n' | sed -E 's/^\$<TARGET_NAME_IF_EXISTS:([a-z_]+)>$/\1/')
  for w in $words; do
    to=$(folder_of_library "$w")
    [ -z "$to" ] && continue
    if ! allowed "$from" "$to"; then
      echo "$cmake: $from may not link $w (a library of $to)"
      bad=1
    fi
  done
done

if [ $bad -ne 0 ]; then
  echo "check_layers: dependencies must run base, framework -> content, script -> pluginhost, commands -> persist, audio, extensions -> app"
  exit 1
fi
echo "check_layers: every include and link runs downwards"
