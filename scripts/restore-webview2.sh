#!/bin/sh
# Restores the WebView2 SDK that the Windows edition compiles and links
# against (pinned in cmake/webview2/webview2.csproj) with the machine's
# `dotnet` client, into the build tree (build/nuget/, never committed), and
# prints the folder that holds build/native/include/WebView2.h and
# build/native/x64/WebView2Loader.dll(.lib).
#
#   scripts/restore-webview2.sh [OUTPUT_FOLDER]    (default: build/nuget)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/nuget"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
project="$root/cmake/webview2/webview2.csproj"

if ! command -v dotnet >/dev/null 2>&1; then
  echo "restore-webview2: the dotnet client (a .NET SDK) is needed" >&2
  exit 1
fi

# Restore output (project.assets.json) goes beside the packages, not next to
# the project file; the client's own chatter goes to standard error so that
# standard output is the one folder a caller reads.
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
  dotnet restore "$project" --packages "$out/packages" -p:BaseIntermediateOutputPath="$out/obj/" >&2

version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([^]]*\)\]".*/\1/p' "$project")
sdk="$out/packages/microsoft.web.webview2/$version"
for file in build/native/include/WebView2.h build/native/x64/WebView2Loader.dll build/native/x64/WebView2Loader.dll.lib; do
  if [ ! -f "$sdk/$file" ]; then
    echo "restore-webview2: $file is missing from $sdk" >&2
    exit 1
  fi
done
echo "$sdk"
