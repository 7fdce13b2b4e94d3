#!/usr/bin/env bash
# Fails when a Windows program imports any DLL that is not Windows' own
# (a mingw runtime such as libstdc++-6.dll or libwinpthread-1.dll would mean
# the program no longer runs on its own).
#   tests/win/check_imports.sh PROGRAM.exe...
set -u
system_dlls=' kernel32.dll user32.dll gdi32.dll comdlg32.dll shell32.dll winmm.dll advapi32.dll
 msvcrt.dll ucrtbase.dll ntdll.dll ole32.dll oleaut32.dll comctl32.dll shlwapi.dll ws2_32.dll mswsock.dll
 bcrypt.dll version.dll imm32.dll uxtheme.dll '
status=0
for exe in "$@"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p') || { echo "$exe: cannot read"; status=1; continue; }
    [ -n "$dlls" ] || { echo "$exe: no imports found"; status=1; continue; }
    for dll in $dlls; do
        lower=${dll,,}
        case $lower in api-ms-win-*) continue ;; esac
        if [[ $system_dlls != *" $lower "* ]]; then
            echo "$exe imports $dll, which is not part of Windows"
            status=1
        fi
    done
    echo "$exe: $(echo $dlls)"
done
exit $status
